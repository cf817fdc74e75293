#include "pdfium_layer/page_budget_verdicts.h"

namespace PelPdfium {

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
  const PelExtract::PelDrawingCost cost =
      PelExtract::measure_page_drawing(document, page_index, work);
  const std::lock_guard lock(verdicts.mutex);
  costs.emplace(page_index, cost);
  return cost;
}

void record_empty_page(PageBudgetVerdicts& verdicts, int32_t page_index) {
  const std::lock_guard lock(verdicts.mutex);
  verdicts.drawing.insert_or_assign(page_index, PelExtract::PelDrawingCost{});
  verdicts.loading.insert_or_assign(page_index, PelExtract::PelDrawingCost{});
}

void forget_page_drawing_costs(PageBudgetVerdicts& verdicts) {
  const std::lock_guard lock(verdicts.mutex);
  verdicts.drawing.clear();
  verdicts.loading.clear();
}

}  // namespace PelPdfium
