/*
 * Converts file doubles to int32 and float by saturating at the target type's limits. This keeps
 * each static_cast defined for infinities and out-of-range values, and only NaN takes the
 * fallback.
 */
#include "pdf_fonts/font_numbers.h"

#include <cmath>
#include <limits>

namespace PelExtract {

int32_t clamp_font_integer(double value, int32_t fallback) {
  if (std::isnan(value)) return fallback;
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  // For example, 1e10 gives INT32_MAX, -inf gives INT32_MIN and 3.9 truncates to 3.
  if (value <= kLow) return std::numeric_limits<int32_t>::min();
  if (value >= kHigh) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

float clamp_font_float(double value, float fallback) {
  if (std::isnan(value)) return fallback;
  constexpr double kHigh = std::numeric_limits<float>::max();
  // 1e40 saturates to FLT_MAX; finite values inside the range are rounded to float.
  if (value >= kHigh) return std::numeric_limits<float>::max();
  if (value <= -kHigh) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

}  // namespace PelExtract
