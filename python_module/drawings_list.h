// The body of Document.get_drawings: pdfium's path records as Python dictionaries.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdfium_layer/page_drawings.h"

namespace PelPython {

// One dictionary per record: "type", "scissor_clip", "fill_color" or "stroke_color", "ctm",
// "path" and, for strokes, "stroke".
pybind11::list drawing_records_to_list(const std::vector<PelPdfium::DrawingRecord>& records);

// The drawings of page `page_index` of the document a Document holds (its path, or "<memory>"
// with its bytes); an empty list when the document or the page cannot be loaded.
pybind11::list build_drawings_list_from_source(const std::string& path,
                                               std::span<const uint8_t> data,
                                               int32_t page_index);

}  // namespace PelPython
