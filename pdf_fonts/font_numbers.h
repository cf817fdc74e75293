// Conversions of font dictionary numbers (any double a file can produce, NaN and infinities
// included) to the integers and floats the font records hold, without undefined conversions.
#pragma once

#include <cstdint>

namespace PelExtract {

// Truncated toward zero and limited to the 32-bit range; `fallback` for NaN.
int32_t clamp_font_integer(double value, int32_t fallback);

// Limited to the finite float range; `fallback` for NaN.
float clamp_font_float(double value, float fallback);

}  // namespace PelExtract
