#pragma once
// Filled rectangles drawn on pages, saved as an incremental update.

#include <cstdint>
#include <functional>
#include <vector>

#include "insert_text/insertion_requests.h"

namespace PelExtract {

struct PelPdfDocument;

// Called with (pages finished or page index, total pages); may be empty.
using InsertProgressCallback = std::function<void(int32_t, int32_t)>;

// The document's bytes with the update appended; empty when nothing could be saved. Pages outside
// the page list are skipped.
std::vector<uint8_t> insert_rects_to_pages(PelPdfDocument& document,
                                           const RectInsertRequest& items_by_page,
                                           InsertProgressCallback progress);

}  // namespace PelExtract
