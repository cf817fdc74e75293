// The drawing budget's verdict on each page of one document, measured at the first page load
// that asks and kept: the content walk of a large page costs as much as rendering it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "extract/page_drawing_budget.h"
#include "extract/renderer_page_order.h"

namespace PelPdfium {

// The message of a page whose drawing would pass the page budget.
inline constexpr const char* kPageOverBudget = "page exceeds the drawing budget";

struct PageBudgetVerdicts {
  std::mutex mutex;
  std::unordered_map<int32_t, PelExtract::PelDrawingCost> drawing;
  std::unordered_map<int32_t, PelExtract::PelDrawingCost> loading;
  // match_renderer_pages, read at the first page asked for.
  std::optional<PelExtract::PelRendererMatch> renderer_pages;
};

// The index pdfium holds page `page_index` of `document`'s page list at, -1 for none (pdfium's
// page tree reads otherwise: a page it holds elsewhere is drawn from there, and a page it holds
// nowhere is not drawn at all, since pdfium would draw a page the budget never measured).

// The cost of drawing or of loading page `page_index` of `document` (measure_page_drawing),
// measured once per page. Several threads may ask at once; the walk itself runs outside the
// verdicts' lock.
PelExtract::PelDrawingCost page_drawing_cost(
    PageBudgetVerdicts& verdicts, PelExtract::PelPdfDocument& document, int32_t page_index,
    PelExtract::PelDrawingWork work = PelExtract::PelDrawingWork::drawing);

// Records that page `page_index` now draws nothing (its content was removed).
void record_empty_page(PageBudgetVerdicts& verdicts, int32_t page_index);

void forget_page_drawing_costs(PageBudgetVerdicts& verdicts);

int32_t renderer_page_index(PageBudgetVerdicts& verdicts, PelExtract::PelPdfDocument& document,
                            int32_t page_index);

// The other way: the page of `document`'s page list that pdfium holds at `renderer_index`, -1 for
// none; and whether pdfium's page tree lists a leaf typed as no page (pdfium stops the process
// writing any page's content of such a document).
int32_t page_at_renderer_index(PageBudgetVerdicts& verdicts, PelExtract::PelPdfDocument& document,
                               int32_t renderer_index);
bool renderer_lists_foreign_leaf(PageBudgetVerdicts& verdicts,
                                 PelExtract::PelPdfDocument& document);

}  // namespace PelPdfium
