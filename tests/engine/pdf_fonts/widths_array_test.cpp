#include "pdf_fonts/widths_array.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

using Entries = std::vector<std::pair<int32_t, double>>;

TEST(WidthsArray, ReadsOneNumberPerCode) {
  const struct {
    const char* text;
    int32_t first, last;
    Entries expected;
  } cases[] = {
      {"[250 0 -10]", 32, 255, {{32, 250}, {33, 0}, {34, -10}}},
      {"[250 0 500]", 32, 33, {{32, 250}, {33, 0}}},     // stops at the last code
      {"[ 1 2 /x 4 ]", 0, 255, {{0, 1}, {1, 2}}},        // stops at a non-number
      {"[1 2", 0, 255, {}},                              // no closing bracket
      {"]1 2[", 0, 255, {}},
      {"[]", 0, 255, {}},
      {"[500 [600] 700]", 0, 255, {{0, 500}}},           // the last "]" closes the array
      {"[56 -30.-1 113.4]", 0, 255, {{0, 56}, {1, -30}, {2, 113.4}}},  // one malformed entry
  };
  for (const auto& c : cases) EXPECT_EQ(read_widths_array(c.text, c.first, c.last), c.expected) << c.text;
}

}  // namespace
}  // namespace PelExtract
