// The font maps of a form XObject's own resources.
#pragma once

#include <string_view>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

struct PelPdfDocument;

// Adds or replaces, for every font of the resources' /Font dictionary, its code-to-Unicode map,
// widths, bytes per code, code-space ranges, font matrix, vertical metrics and, when `w2_maps` is
// given, /W2 metrics; entries of other names stay. The fonts get the analysis of the page
// collectors, through the same document caches, so a font's maps do not depend on whether a page
// or a form met it first. Locks the document's caches only to read and write them.
void collect_resource_font_maps(PelPdfDocument& document, std::string_view resources_text,
                                FontUnicodeMaps& unicode_maps, FontWidthMaps& width_maps,
                                FontCodeBytes& code_bytes, FontCodespaceRanges& codespace_ranges,
                                FontMatrices& font_matrices,
                                FontVerticalMetricsMap& vertical_metrics,
                                FontW2Maps* w2_maps = nullptr);

}  // namespace PelExtract
