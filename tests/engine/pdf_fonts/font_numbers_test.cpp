/*
 * Tests the two clamps that turn a parsed double into a font field. Integers truncate toward zero
 * and saturate at the int32 limits, floats saturate at the largest finite float, and NaN yields
 * the fallback passed as the second argument.
 */
#include "pdf_fonts/font_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace PelExtract {
namespace {

TEST(FontNumbers, IntegersAreTruncatedAndClamped) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int32_t expected;
  } cases[] = {
      {32.9, 32},          {-7.9, -7},          {262144.0, 262144},
      {1e300, INT32_MAX},  {-1e300, INT32_MIN}, {kInf, INT32_MAX},
      {-kInf, INT32_MIN},  {std::nan(""), -1},  {4294967296.0, INT32_MAX},
  };
  // Only NaN produces the fallback -1; infinities and 4294967296 saturate like any other
  // out-of-range value.
  for (const auto& c : cases) EXPECT_EQ(clamp_font_integer(c.value, -1), c.expected) << c.value;
}

TEST(FontNumbers, FloatsStayFinite) {
  EXPECT_FLOAT_EQ(clamp_font_float(700.0, 400.0f), 700.0f);
  EXPECT_FLOAT_EQ(clamp_font_float(std::nan(""), 400.0f), 400.0f);
  EXPECT_EQ(clamp_font_float(1e300, 400.0f), std::numeric_limits<float>::max());
  EXPECT_EQ(clamp_font_float(-1e300, 400.0f), -std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace PelExtract
