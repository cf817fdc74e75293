#pragma once
// The new content of one page with the glyphs under rectangles removed.

#include <cstdint>
#include <vector>

#include "pdf/dict_text.h"
#include "redact/redaction_filter.h"

namespace PelExtract {

struct PelPdfDocument;

// `rects` are in display space; `display_matrix` maps the page's user space to display space.
// The filtered content of every form the page draws is left in `object_contents`. Empty when the
// page has no content (or is not a page).
std::vector<uint8_t> redact_page_content(PelPdfDocument& document, int32_t page_index,
                                         const std::vector<PelRedactRect>& rects,
                                         PelObjectContents* object_contents,
                                         const PelMatrix& display_matrix);

}  // namespace PelExtract
