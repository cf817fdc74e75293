#include "python_module/render_page_body.h"

#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <stdexcept>

#include "extract/page_drawing_budget.h"
#include "pdfium_layer/pdfium_handles.h"

namespace py = pybind11;

namespace PelPython {

py::dict rendered_bitmap_to_dict(const PelPdfium::RenderedBitmap& bitmap) {
  py::dict result;
  result["width"] = bitmap.width;
  result["height"] = bitmap.height;
  result["channels"] = bitmap.channels;
  result["stride"] = bitmap.stride;
  result["samples"] =
      py::bytes(reinterpret_cast<const char*>(bitmap.samples.data()), bitmap.samples.size());
  return result;
}

bool page_drawing_within_budget(PelExtract::PelPdfDocument& doc, int32_t page_index) {
  return PelExtract::measure_page_drawing(doc, page_index).within_budget;
}

py::dict render_document_page(const PyPelDocument& document, int32_t page_index, float scale,
                              const py::object& clip) {
  if (scale <= 0) throw std::runtime_error("scale must be > 0");
  std::optional<PelPdfium::RenderClip> window;
  if (!clip.is_none()) window = clip.cast<std::array<float, 4>>();
  PelPdfium::RenderedBitmap bitmap;
  std::string error;
  bool rendered = false;
  {
    py::gil_scoped_release release;
    if (!page_drawing_within_budget(*document.doc, page_index)) {
      error = kPageOverBudget;
    } else {
      rendered = PelPdfium::render_page_to_bytes(*document.pdfium, page_index, scale, window,
                                                 bitmap, &error);
    }
  }
  if (!rendered) throw std::runtime_error("render_page_to_bytes failed: " + error);
  return rendered_bitmap_to_dict(bitmap);
}

}  // namespace PelPython
