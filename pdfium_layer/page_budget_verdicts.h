// The drawing budget's verdict on each page of one document, measured at the first page load
// that asks and kept: the content walk of a large page costs as much as rendering it.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "extract/page_drawing_budget.h"

namespace PelPdfium {

// The message of a page whose drawing would pass the page budget.
inline constexpr const char* kPageOverBudget = "page exceeds the drawing budget";

struct PageBudgetVerdicts {
  std::mutex mutex;
  std::unordered_map<int32_t, PelExtract::PelDrawingCost> drawing;
  std::unordered_map<int32_t, PelExtract::PelDrawingCost> loading;
};

// The cost of drawing or of loading page `page_index` of `document` (measure_page_drawing),
// measured once per page. Several threads may ask at once; the walk itself runs outside the
// verdicts' lock.
PelExtract::PelDrawingCost page_drawing_cost(
    PageBudgetVerdicts& verdicts, PelExtract::PelPdfDocument& document, int32_t page_index,
    PelExtract::PelDrawingWork work = PelExtract::PelDrawingWork::drawing);

// Records that page `page_index` now draws nothing (its content was removed).
void record_empty_page(PageBudgetVerdicts& verdicts, int32_t page_index);

void forget_page_drawing_costs(PageBudgetVerdicts& verdicts);

}  // namespace PelPdfium
