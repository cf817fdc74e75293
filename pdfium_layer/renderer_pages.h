// Which page of pdfium's page tree each page of one document's page list is, matched at the first
// call that asks and kept: pdfium may number the pages otherwise, or hold pages the list does not.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "extract/renderer_page_order.h"

namespace PelPdfium {

struct RendererPages {
  std::mutex mutex;
  // match_renderer_pages, read at the first page asked for.
  std::optional<PelExtract::PelRendererMatch> match;
};

void forget_renderer_pages(RendererPages& pages);

// The index pdfium holds page `page_index` of `document`'s page list at, -1 for none (pdfium's
// page tree reads otherwise: a page it holds elsewhere is drawn from there, and a page it holds
// nowhere is not drawn at all).
int32_t renderer_page_index(RendererPages& pages, PelExtract::PelPdfDocument& document,
                            int32_t page_index);

// The other way: the page of `document`'s page list that pdfium holds at `renderer_index`, -1 for
// none; and whether pdfium's page tree lists a leaf typed as no page (pdfium stops the process
// writing any page's content of such a document).
int32_t page_at_renderer_index(RendererPages& pages, PelExtract::PelPdfDocument& document,
                               int32_t renderer_index);
bool renderer_lists_foreign_leaf(RendererPages& pages, PelExtract::PelPdfDocument& document);

}  // namespace PelPdfium
