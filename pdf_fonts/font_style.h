// Style flags of a font from its descriptor flags, weight and words in its base name (the member
// PelFontVerticalMetrics::derive_style_flags, defined here), and the limits of ascent and descent.
#pragma once

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// Replaces an unusable ascent (not finite or not above 0.01) by 0.8 and an unusable descent (not
// finite or not below -0.01) by -0.2, then limits both to 3 em.
void clamp_ascent_descent(PelFontVerticalMetrics& metrics);

}  // namespace PelExtract
