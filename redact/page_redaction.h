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
// page has no content (or is not a page). `decoded`, when given, is set false when the content of
// the page or of a form it draws could not be decoded: the filter then saw raw bytes, and saving
// its result would erase the page's drawing instead of redacting it.
std::vector<uint8_t> redact_page_content(PelPdfDocument& document, int32_t page_index,
                                         const std::vector<PelRedactRect>& rects,
                                         PelObjectContents* object_contents,
                                         const PelMatrix& display_matrix, bool* decoded = nullptr);

}  // namespace PelExtract
