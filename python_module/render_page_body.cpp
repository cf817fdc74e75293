#include "python_module/render_page_body.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>

#include "extract/page_box.h"
#include "pdf/limits.h"
#include "pdfium_layer/pdfium_workers.h"
#include "python_module/page_display_matrix.h"
#include "python_module/pdfium_worker_errors.h"

namespace py = pybind11;

namespace PelPython {

namespace {

py::dict bitmap_dict(const PelPdfium::RenderedBitmap& bitmap, py::object samples) {
  py::dict result;
  result["width"] = bitmap.width;
  result["height"] = bitmap.height;
  result["channels"] = bitmap.channels;
  result["stride"] = bitmap.stride;
  result["samples"] = std::move(samples);
  return result;
}

std::optional<PelPdfium::RenderClip> clip_window(const py::object& clip) {
  if (clip.is_none()) return std::nullopt;
  try {
    return clip.cast<std::array<float, 4>>();
  } catch (const py::cast_error&) {
    throw py::type_error("clip must be None or four numbers (x0, y0, x1, y1)");
  }
}

// The bytes object the pixels are drawn into, made before pdfium runs at the size the page reads
// give; none when that size is unknown.
py::object samples_for(const std::optional<PelPdfium::RenderSize>& size) {
  if (!size) return py::none();
  const auto length = static_cast<Py_ssize_t>(size->width) * size->height * 4;
  PyObject* made = PyBytes_FromStringAndSize(nullptr, length);
  if (made == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(made);
}

}  // namespace

py::dict rendered_bitmap_to_dict(const PelPdfium::RenderedBitmap& bitmap) {
  return bitmap_dict(bitmap, py::bytes(reinterpret_cast<const char*>(bitmap.samples.data()),
                                       bitmap.samples.size()));
}

int32_t renderer_page_index(const PyPelDocument& document, int32_t page_index) {
  return PelPdfium::renderer_page_index(document.renderer_pages, *document.doc, page_index);
}

std::string not_held_by_pdfium(int32_t page_index) {
  return "pdfium holds no page " + std::to_string(page_index) +
         " (its page tree lists the pages otherwise than the document's page list)";
}

py::dict render_document_page(const PyPelDocument& document, int32_t page_index, float scale,
                              const py::object& clip) {
  if (scale <= 0) throw std::runtime_error("scale must be > 0");
  PelPdfium::RenderRequest request;
  request.scale = scale;
  request.clip = clip_window(clip);
  // pdfium may hold pages the page list does not (a page written inside /Kids, a leaf of another
  // type): only the pages of the list are drawn.
  if (page_index < 0 || page_index >= document.page_count())
    throw std::runtime_error("render_page_to_bytes failed: page_index out of range");
  std::string error;
  std::optional<PelPdfium::RenderSize> size;
  int64_t page_pixels = 0;
  {
    py::gil_scoped_release release;
    // The page the reads know is the one pdfium draws: where pdfium's page tree numbers it
    // otherwise, it is drawn from pdfium's index. However much work drawing it is, the worker's
    // limits bound it.
    request.page_index = renderer_page_index(document, page_index);
    if (request.page_index < 0) error = not_held_by_pdfium(page_index);
    // The page is shown as the page reads show it, however pdfium reads /Rotate.
    const PelExtract::PelPageBox box = PelExtract::collect_page_box(*document.doc, page_index);
    request.quarter_turns = display_quarter_turns(box.rotate);
    const PelPoint shown = displayed_page_size(box.crop_box, page_display_matrix(box));
    size = PelPdfium::planned_render_size(request, shown[0], shown[1]);
    // The time limit grows with the whole page's pixels, as pdfium's work does.
    const double pixels = std::fabs(double{scale} * scale * shown[0] * shown[1]);
    page_pixels = std::isfinite(pixels) ? static_cast<int64_t>(std::min(pixels, 1e15)) : 0;
  }
  if (!error.empty()) throw std::runtime_error("render_page_to_bytes failed: " + error);
  py::object samples = samples_for(size);
  PelPdfium::RenderTarget target;
  if (size) {
    // Nobody else holds the new object yet: the worker's pixels are copied into it without the
    // interpreter lock.
    target.data = reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(samples.ptr()));
    target.size = *size;
  }
  PelPdfium::RenderedBitmap bitmap;
  PelPdfium::WorkerCall call;
  {
    py::gil_scoped_release release;
    call = PelPdfium::render_in_worker(document.worker_document(), request, page_pixels, target,
                                       bitmap);
  }
  if (call.end != PelPdfium::CallEnd::kDone)
    raise_worker_failure(call, "render_page", page_index, "render_page_to_bytes failed: ");
  // pdfium placed the page otherwise than the page reads (its own reading of the boxes): its
  // pixels are kept.
  if (!bitmap.in_target) return rendered_bitmap_to_dict(bitmap);
  return bitmap_dict(bitmap, std::move(samples));
}

}  // namespace PelPython
