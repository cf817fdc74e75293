/*
 * Checks that parse_cid_widths reads /W array text into a code-to-width map, scaled by 1/1000. It
 * covers both forms, "first [w...]" and "first last w". Ranges are clamped to CIDs 0..65535 and
 * bad tokens are skipped. The helpers copy results into ordered std::maps for exact comparison.
 * parse_cid_vertical_metrics reads /W2 text the same way, with (w1y, vx, vy) triples in place of
 * single widths.
 */
#include "pdf_fonts/cid_widths.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

namespace PelExtract {
namespace {

// Copying into a std::map makes the comparison independent of CodeWidthMap's own order.
std::map<int32_t, float> widths_of(std::string_view array_text) {
  CodeWidthMap widths;
  parse_cid_widths(array_text, widths);
  return {widths.begin(), widths.end()};
}

// Both ends are inclusive: range(10, 20, w) has 11 entries.
std::map<int32_t, float> range(int32_t low, int32_t high, float width) {
  std::map<int32_t, float> result;
  for (int32_t code = low; code <= high; ++code) result[code] = width;
  return result;
}

// Entries of b overwrite those of a with the same code.
std::map<int32_t, float> merged(std::map<int32_t, float> a, const std::map<int32_t, float>& b) {
  for (const auto& [code, width] : b) a[code] = width;
  return a;
}

// A malformed number keeps its valid prefix: "1.2.3" reads as 1.2, giving 0.0012, and "-30.-1"
// reads as -30. "/junk" is skipped without using a code.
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
      {"[1 [500 -30.-1 700]]", {{1, 0.5f}, {2, -0.03f}, {3, 0.7f}}},  // one malformed entry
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
  // The range 0..2147483647 is clamped to 0..65535, giving 65536 entries.
  EXPECT_EQ(widths.size(), 65536u);
  EXPECT_FLOAT_EQ(widths.at(65535), 0.5f);

  widths = widths_of("[-2147483648 2 400 4294967290 4294967295 300 99999999999999999999 [1 2]]");
  // Traced: -2147483648..2 clamps to 0..2 at 0.4. 4294967290..4294967295 lies wholly above 65535
  // and adds nothing. The 20-digit start code drops its whole list.
  EXPECT_EQ(widths, range(0, 2, 0.4f));

  // A width of hundreds of digits is no width.
  widths = widths_of("[1 [" + std::string(400, '9') + " 250] 5 6 " + std::string(400, '9') +
                     " 8 [" + std::string(300, '9') + "]]");
  // The 400-digit width is skipped but still uses code 1, so 250 lands on code 2. Neither the huge
  // range width nor the huge list entry adds anything.
  EXPECT_EQ(widths, (std::map<int32_t, float>{{2, 0.25f}}));

  widths = widths_of("[65534 [1 2 3 4]]");  // a list running past the last CID
  // The list stops at CID 65535, so its last two values are dropped.
  EXPECT_EQ(widths, (std::map<int32_t, float>{{65534, 0.001f}, {65535, 0.002f}}));
}


// Expected /W2 entry for one CID, with each raw value divided by 1000.
struct W2 {
  int32_t cid;
  float w1y, vx, vy;
};

// count checks the total size, while expected checks only sample CIDs.
void expect_w2(std::string_view array_text, const std::vector<W2>& expected, size_t count) {
  W2MetricsMap metrics;
  parse_cid_vertical_metrics(array_text, metrics);
  ASSERT_EQ(metrics.size(), count) << array_text;
  for (const W2& e : expected) {
    ASSERT_TRUE(metrics.count(e.cid)) << array_text << " cid " << e.cid;
    EXPECT_FLOAT_EQ(metrics.at(e.cid).w1y, e.w1y) << array_text << " cid " << e.cid;
    EXPECT_FLOAT_EQ(metrics.at(e.cid).vx, e.vx) << array_text << " cid " << e.cid;
    EXPECT_FLOAT_EQ(metrics.at(e.cid).vy, e.vy) << array_text << " cid " << e.cid;
  }
}

TEST(CidVerticalMetrics, ArrayForms) {
  expect_w2("[1 [-1000 500 880]]", {{1, -1.0f, 0.5f, 0.88f}}, 1);
  // 13 entries are 2 from the six-value list plus 11 from 200..210.
  expect_w2("[120 [-1000 500 880 -900 450 800] 200 210 -1000 250 880]",
            {{120, -1.0f, 0.5f, 0.88f}, {121, -0.9f, 0.45f, 0.8f}, {200, -1.0f, 0.25f, 0.88f},
             {210, -1.0f, 0.25f, 0.88f}},
            13);
  expect_w2("[10 5 -1000 500 880]", {}, 0);  // reversed range
  expect_w2("[1 [-1000 500", {}, 0);  // an incomplete triple
  // The later list replaces the range's triple for CID 5.
  expect_w2("[5 5 -1000 500 880 5 [-900 400 700]]", {{5, -0.9f, 0.4f, 0.7f}}, 1);
}

TEST(CidVerticalMetrics, HugeRangesAreClampedToTheCidSpace) {
  expect_w2("[0 2147483647 -1000 500 880]", {{65535, -1.0f, 0.5f, 0.88f}}, 65536);
  // The start below the int32 range still clamps to 0..1, giving 2 entries. 70000..4294967295 lies
  // wholly past 65535.
  expect_w2("[-5000000000 1 -1000 500 880 70000 4294967295 -1 2 3]", {{0, -1.0f, 0.5f, 0.88f}}, 2);
  expect_w2("[65535 [1 2 3 4 5 6]]", {{65535, 0.001f, 0.002f, 0.003f}}, 1);
  // Values of hundreds of digits stay defined: limited to the float range.
  W2MetricsMap metrics;
  parse_cid_vertical_metrics("[1 [" + std::string(300, '9') + " 0 0]]", metrics);
  // Unlike /W, where such a width is dropped, a /W2 value this large is kept and clamped to float
  // max.
  EXPECT_EQ(metrics.at(1).w1y, std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace PelExtract
