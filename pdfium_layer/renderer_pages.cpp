/*
 * Answers both directions of the page-list-to-pdfium page mapping from one match per
 * RendererPages. The match is made by the first of the three queries and kept until
 * forget_renderer_pages drops it, after which the next query makes it again. Each query holds the
 * mutex while it makes and reads the match, so two threads never match at once and the vector they
 * read cannot be reset under them.
 */
#include "pdfium_layer/renderer_pages.h"

#include <algorithm>
#include <vector>

namespace PelPdfium {

namespace {

// The match, read at the first call; the caller holds the lock.
const PelExtract::PelRendererMatch& matched(RendererPages& pages,
                                            PelExtract::PelPdfDocument& document) {
  if (!pages.match) pages.match = PelExtract::match_renderer_pages(document);
  return *pages.match;
}

}  // namespace

void forget_renderer_pages(RendererPages& pages) {
  const std::lock_guard lock(pages.mutex);
  pages.match.reset();
}

int32_t renderer_page_index(RendererPages& pages, PelExtract::PelPdfDocument& document,
                            int32_t page_index) {
  const std::lock_guard lock(pages.mutex);
  const std::vector<int32_t>& index = matched(pages, document).renderer_index;
  // An index outside the list, negative included, answers -1 rather than reading past the vector.
  return page_index >= 0 && static_cast<size_t>(page_index) < index.size()
             ? index[static_cast<size_t>(page_index)]
             : -1;
}

int32_t page_at_renderer_index(RendererPages& pages, PelExtract::PelPdfDocument& document,
                               int32_t renderer_index) {
  const std::lock_guard lock(pages.mutex);
  const std::vector<int32_t>& index = matched(pages, document).renderer_index;
  const auto found = std::find(index.begin(), index.end(), renderer_index);
  // The list holds -1 for pages pdfium does not draw, so a renderer_index of -1 must answer -1 and
  // not the first such page: with {2, -1, 0}, index 0 gives page 2 but -1 gives -1, not page 1.
  return renderer_index >= 0 && found != index.end()
             ? static_cast<int32_t>(found - index.begin())
             : -1;
}

bool renderer_lists_foreign_leaf(RendererPages& pages, PelExtract::PelPdfDocument& document) {
  const std::lock_guard lock(pages.mutex);
  return matched(pages, document).foreign_leaf;
}

}  // namespace PelPdfium
