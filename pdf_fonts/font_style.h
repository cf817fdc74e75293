// Style flags of a font from its descriptor flags, weight and words in its base name.
#pragma once

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// Sets bold, italic, serif and monospace of `metrics` from its flags, weight and base_name.
void derive_style_flags(PelFontVerticalMetrics& metrics);

// Replaces an unusable ascent (not finite or not above 0.01) by 0.8 and an unusable descent (not
// finite or not below -0.01) by -0.2, then limits both to 3 em.
void clamp_ascent_descent(PelFontVerticalMetrics& metrics);

}  // namespace PelExtract
