/*
 * Caches, for one document, the drawing and the loading cost of each page and pdfium's page-tree
 * order, all behind the verdicts' one mutex. page_drawing_cost looks a page up under the lock,
 * measures it outside the lock on a miss, then stores the result. record_empty_page writes a
 * default cost into both maps, and forget_page_drawing_costs drops everything, the renderer match
 * included, so the next call measures or reads again. The renderer-order calls read the match
 * lazily while holding the lock.
 */
#include "pdfium_layer/page_budget_verdicts.h"

#include <algorithm>

namespace PelPdfium {

namespace {

// The match, read at the first call; the caller holds the verdicts' lock.
const PelExtract::PelRendererMatch& renderer_pages(PageBudgetVerdicts& verdicts,
                                                   PelExtract::PelPdfDocument& document) {
  // The match is read once until forget_page_drawing_costs resets the optional; after that, the
  // next caller reads it again from the document.
  if (!verdicts.renderer_pages) verdicts.renderer_pages = PelExtract::match_renderer_pages(document);
  return *verdicts.renderer_pages;
}

}  // namespace

PelExtract::PelDrawingCost page_drawing_cost(PageBudgetVerdicts& verdicts,
                                             PelExtract::PelPdfDocument& document,
                                             int32_t page_index, PelExtract::PelDrawingWork work) {
  auto& costs =
      work == PelExtract::PelDrawingWork::drawing ? verdicts.drawing : verdicts.loading;
  {
    const std::lock_guard lock(verdicts.mutex);
    const auto found = costs.find(page_index);
    if (found != costs.end()) return found->second;
  }
  // Two threads that miss on the same page both measure it. emplace keeps whichever cost was
  // stored first, and each caller returns its own measurement.
  const PelExtract::PelDrawingCost cost =
      PelExtract::measure_page_drawing(document, page_index, work);
  const std::lock_guard lock(verdicts.mutex);
  costs.emplace(page_index, cost);
  return cost;
}

void record_empty_page(PageBudgetVerdicts& verdicts, int32_t page_index) {
  const std::lock_guard lock(verdicts.mutex);
  // Unlike the emplace in page_drawing_cost, insert_or_assign replaces a cost that was already
  // measured.
  verdicts.drawing.insert_or_assign(page_index, PelExtract::PelDrawingCost{});
  verdicts.loading.insert_or_assign(page_index, PelExtract::PelDrawingCost{});
}

void forget_page_drawing_costs(PageBudgetVerdicts& verdicts) {
  const std::lock_guard lock(verdicts.mutex);
  verdicts.drawing.clear();
  verdicts.loading.clear();
  verdicts.renderer_pages.reset();
}

int32_t renderer_page_index(PageBudgetVerdicts& verdicts, PelExtract::PelPdfDocument& document,
                            int32_t page_index) {
  const std::lock_guard lock(verdicts.mutex);
  const std::vector<int32_t>& index = renderer_pages(verdicts, document).renderer_index;
  return page_index >= 0 && static_cast<size_t>(page_index) < index.size()
             ? index[static_cast<size_t>(page_index)]
             : -1;
}

int32_t page_at_renderer_index(PageBudgetVerdicts& verdicts, PelExtract::PelPdfDocument& document,
                               int32_t renderer_index) {
  const std::lock_guard lock(verdicts.mutex);
  const std::vector<int32_t>& index = renderer_pages(verdicts, document).renderer_index;
  // A linear search, since no reverse index is kept; if two pages share a renderer index, the
  // first one wins.
  const auto found = std::find(index.begin(), index.end(), renderer_index);
  return renderer_index >= 0 && found != index.end()
             ? static_cast<int32_t>(found - index.begin())
             : -1;
}

bool renderer_lists_foreign_leaf(PageBudgetVerdicts& verdicts,
                                 PelExtract::PelPdfDocument& document) {
  const std::lock_guard lock(verdicts.mutex);
  return renderer_pages(verdicts, document).foreign_leaf;
}

}  // namespace PelPdfium
