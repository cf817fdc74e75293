#include "python_module/render_page_body.h"

#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <stdexcept>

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

py::dict render_page_from_source(const std::string& path, std::span<const uint8_t> data,
                                 int32_t page_index, float scale, const py::object& clip) {
  if (scale <= 0) throw std::runtime_error("scale must be > 0");
  std::optional<PelPdfium::RenderClip> window;
  if (!clip.is_none()) window = clip.cast<std::array<float, 4>>();
  PelPdfium::RenderedBitmap bitmap;
  std::string error;
  if (!PelPdfium::render_page_to_bytes(path, data, page_index, scale, window, bitmap, &error))
    throw std::runtime_error("render_page_to_bytes failed: " + error);
  return rendered_bitmap_to_dict(bitmap);
}

}  // namespace PelPython
