// The body of Document.render_page: a page rendered by pdfium as the bitmap dictionary.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <span>

#include "pdf/document.h"
#include "pdfium_layer/call_failures.h"
#include "pdfium_layer/renderer_pages.h"
#include "pdfium_layer/page_render.h"
#include "python_module/document_bindings.h"

namespace PelPython {

// {"width", "height", "channels", "stride", "samples"} in this order.
pybind11::dict rendered_bitmap_to_dict(const PelPdfium::RenderedBitmap& bitmap);

using PelPdfium::kPageOverBudget;

// The index pdfium holds page `page_index` of the Document's page list at; -1 when it holds it
// nowhere (not_held_by_pdfium says so).
int32_t renderer_page_index(const PyPelDocument& document, int32_t page_index);
std::string not_held_by_pdfium(int32_t page_index);

// Renders page `page_index` of a Document with its pdfium document (loaded from the bytes read at
// opening), without the interpreter lock. `clip` is None or four numbers x0, y0, x1, y1 in page
// units from the top left; anything else raises TypeError. The page is shown at the rotation
// the page reads give it, and drawn straight into the result's bytes.
pybind11::dict render_document_page(const PyPelDocument& document, int32_t page_index,
                                    float scale, const pybind11::object& clip);

}  // namespace PelPython
