// Readers of a CIDFont's /W (horizontal widths) and /W2 (vertical metrics) arrays.
#pragma once

#include <string_view>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// Adds the widths of a /W array (brackets included), in em, to `widths` (code -> width); later
// entries replace earlier ones. Codes outside 0..kMaxCidCode are dropped.
void parse_cid_widths(std::string_view array_text, CodeWidthMap& widths);

// Adds the vertical metrics of a /W2 array, in em, to `metrics`; later entries replace earlier
// ones. CIDs outside 0..kMaxCidCode are dropped.
void parse_cid_vertical_metrics(std::string_view array_text, W2MetricsMap& metrics);

}  // namespace PelExtract
