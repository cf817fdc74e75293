// Every font of a page's font resources mapped from character code to advance width in em, and
// the /W2 vertical metrics of its composite fonts. Each font is built once per document and
// shared through the document's caches.
#pragma once

#include <cstdint>

#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

struct PelPdfDocument;

// Widths from /Widths (scaled by /FontMatrix for Type3 fonts) or /DW and /W, then the embedded
// program, then (simple fonts) the base-14 estimates. Key -1 is the default width, key -2 marks
// italic simple fonts. Locks the document's caches only to read and write them; an empty result for an
// index that is not a page of the page tree.
FontWidthMaps collect_page_font_widths(PelPdfDocument& document, int32_t page_index);

// The /W2 maps of the page's composite fonts that have one.
FontW2Maps collect_page_font_w2_metrics(PelPdfDocument& document, int32_t page_index);

// The same for the fonts of any resources (a form's); pages and forms share the document's caches.
FontWidthMaps collect_font_widths(PelPdfDocument& document, const PelFontNumbers& fonts);
FontW2Maps collect_font_w2_metrics(PelPdfDocument& document, const PelFontNumbers& fonts);

}  // namespace PelExtract
