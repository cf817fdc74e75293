// Every font of a page's font resources with its ascent and descent, base name, style flags and
// writing mode. Each font is analysed once per document and kept in the document's cache.
#pragma once

#include <cstdint>

#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

struct PelPdfDocument;

// Ascent and descent from the descriptor, else a Type3 font's /FontBBox, else the font program
// (embedded or substitute), else the base-14 family defaults; clamped, then style flags derived.
// Locks the document's caches only to read and write them; an empty result for an index that is not a
// page of the page tree.
FontVerticalMetricsMap collect_page_font_vertical_metrics(PelPdfDocument& document, int32_t page_index);

// The same for the fonts of any resources (a form's); pages and forms share the document's cache.
FontVerticalMetricsMap collect_font_vertical_metrics(PelPdfDocument& document, const PelFontNumbers& fonts);

}  // namespace PelExtract
