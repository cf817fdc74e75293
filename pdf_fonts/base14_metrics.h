// Built-in estimates of ascent, descent and advance widths for fonts whose dictionaries and
// programs give none, chosen by the family of the standard 14 fonts that the base name suggests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// The base font name without its leading "/" and subset tag, lower-cased (A..Z only): the name
// the family and substitute-font tests search.
std::string base14_family_name(std::string_view base_font_name);

struct PelFamilyAscentDescent {
  float ascent = 0.0f;
  float descent = 0.0f;
};
// Ascent and descent in em of the family that `base_font_name` (raw or normalised) names.
PelFamilyAscentDescent base14_family_ascent_descent(std::string_view base_font_name);

// The starting record of a font: the family's ascent and descent, every other member at its
// default.
PelFontVerticalMetrics base14_vertical_metrics(std::string_view base_font_name);

// Estimated advance width in em of `code` in the family that `base_font_name` names.
float base14_default_width(std::string_view base_font_name, uint32_t code);

}  // namespace PelExtract
