#include "pdf_fonts/cid_widths.h"

#include <gtest/gtest.h>

#include <map>

namespace PelExtract {
namespace {

std::map<int32_t, float> widths_of(std::string_view array_text) {
  std::unordered_map<int32_t, float> widths;
  parse_cid_widths(array_text, widths);
  return {widths.begin(), widths.end()};
}

std::map<int32_t, float> range(int32_t low, int32_t high, float width) {
  std::map<int32_t, float> result;
  for (int32_t code = low; code <= high; ++code) result[code] = width;
  return result;
}

std::map<int32_t, float> merged(std::map<int32_t, float> a, const std::map<int32_t, float>& b) {
  for (const auto& [code, width] : b) a[code] = width;
  return a;
}

TEST(CidWidths, ArrayForms) {
  const struct {
    const char* array;
    std::map<int32_t, float> expected;
  } cases[] = {
      {"[1 [500 600] 10 20 300]", merged({{1, 0.5f}, {2, 0.6f}}, range(10, 20, 0.3f))},
      {"[20 10 300]", range(10, 20, 0.3f)},  // reversed range
      {"[5 [-100]]", {{5, -0.1f}}},
      {"[3 [250] 5 [500 600]]", {{3, 0.25f}, {5, 0.5f}, {6, 0.6f}}},
      {"[7]", {}},
      {"[7 8", {}},  // a range without its width
      {"[1 [0 +250.5 /junk 1.2.3]]", {{1, 0.0f}, {2, 0.2505f}, {3, 0.0012f}}},
      {"[1 [100 [200 300]]", {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}}},  // inner "[" uses no code
      {"[4 4 100 4 [900]]", {{4, 0.9f}}},                          // later entry wins
      {"[1 [100", {{1, 0.1f}}},                                    // unterminated list
      {"", {}},
  };
  for (const auto& c : cases) {
    const auto widths = widths_of(c.array);
    ASSERT_EQ(widths.size(), c.expected.size()) << c.array;
    for (const auto& [code, width] : c.expected) {
      ASSERT_TRUE(widths.count(code)) << c.array << " code " << code;
      EXPECT_FLOAT_EQ(widths.at(code), width) << c.array << " code " << code;
    }
  }
}

TEST(CidWidths, HugeRangesAreClampedToTheCidSpace) {
  // Expanding these literally would take billions of entries.
  auto widths = widths_of("[0 2147483647 500]");
  EXPECT_EQ(widths.size(), 65536u);
  EXPECT_FLOAT_EQ(widths.at(65535), 0.5f);

  widths = widths_of("[-2147483648 2 400 4294967290 4294967295 300 99999999999999999999 [1 2]]");
  EXPECT_EQ(widths, range(0, 2, 0.4f));

  widths = widths_of("[65534 [1 2 3 4]]");  // a list running past the last CID
  EXPECT_EQ(widths, (std::map<int32_t, float>{{65534, 0.001f}, {65535, 0.002f}}));
}

}  // namespace
}  // namespace PelExtract
