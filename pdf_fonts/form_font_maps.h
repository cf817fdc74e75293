// The font maps of a form XObject's own resources, built in one pass over its /Font entries.
#pragma once

#include <string_view>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

struct PelPdfDocument;

// Adds or replaces, for every font the resources name by reference, its code-to-Unicode map,
// widths, bytes per code, code-space ranges, font matrix and vertical metrics. Entries of other
// names stay. Reads fewer sources than the page collectors (no font program, no style flags, no
// /W2) and keeps its results in the document's form caches, built once per font and document: the
// caches the page collectors fill are neither read nor written, so the maps of pages and forms do
// not depend on which met a font first. Takes the document's object_mutex only around that cache.
void collect_resource_font_maps(PelPdfDocument& document, std::string_view resources_text,
                                FontUnicodeMaps& unicode_maps, FontWidthMaps& width_maps,
                                FontCodeBytes& code_bytes, FontCodespaceRanges& codespace_ranges,
                                FontMatrices& font_matrices,
                                FontVerticalMetricsMap& vertical_metrics);

}  // namespace PelExtract
