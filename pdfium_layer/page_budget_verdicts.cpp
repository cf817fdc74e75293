#include "pdfium_layer/page_budget_verdicts.h"

namespace PelPdfium {

PelExtract::PelDrawingCost page_drawing_cost(PageBudgetVerdicts& verdicts,
                                             PelExtract::PelPdfDocument& document,
                                             int32_t page_index) {
  {
    const std::lock_guard lock(verdicts.mutex);
    const auto found = verdicts.costs.find(page_index);
    if (found != verdicts.costs.end()) return found->second;
  }
  const PelExtract::PelDrawingCost cost = PelExtract::measure_page_drawing(document, page_index);
  const std::lock_guard lock(verdicts.mutex);
  verdicts.costs.emplace(page_index, cost);
  return cost;
}

void record_empty_page(PageBudgetVerdicts& verdicts, int32_t page_index) {
  const std::lock_guard lock(verdicts.mutex);
  verdicts.costs.insert_or_assign(page_index, PelExtract::PelDrawingCost{});
}

void forget_page_drawing_costs(PageBudgetVerdicts& verdicts) {
  const std::lock_guard lock(verdicts.mutex);
  verdicts.costs.clear();
}

}  // namespace PelPdfium
