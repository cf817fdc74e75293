// Caps on sizes, counts and depths that input can drive. Each subsystem keeps its own section.
#pragma once

#include <cstdint>

namespace PelExtract {

// ---- pdfium rendering ----

// Largest bitmap side a render may ask for, in pixels; keeps the float-to-integer rounding of
// scaled page sizes well inside 32 bits.
inline constexpr double kMaxRenderSidePixels = 1 << 24;
// Largest number of pixels in one rendered bitmap (1 GiB of RGBA samples).
inline constexpr int64_t kMaxRenderPixels = int64_t{1} << 28;

}  // namespace PelExtract
