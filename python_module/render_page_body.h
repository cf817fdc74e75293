// The body of Document.render_page: a page rendered by pdfium as the bitmap dictionary.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <string>

#include "pdfium_layer/page_render.h"

namespace PelPython {

// {"width", "height", "channels", "stride", "samples"} in this order.
pybind11::dict rendered_bitmap_to_dict(const PelPdfium::RenderedBitmap& bitmap);

// Renders page `page_index` of the document a Document holds (its path, or "<memory>" with its
// bytes). `clip` is None or four numbers x0, y0, x1, y1 in page units from the top left.
pybind11::dict render_page_from_source(const std::string& path, std::span<const uint8_t> data,
                                       int32_t page_index, float scale,
                                       const pybind11::object& clip);

}  // namespace PelPython
