// The body of Document.get_drawings: pdfium's path records as Python dictionaries.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/document.h"
#include "pdfium_layer/page_drawings.h"
#include "python_module/document_bindings.h"

namespace PelPython {

// One dictionary per record: "type", "scissor_clip", "fill_color" or "stroke_color", "ctm",
// "path" and, for strokes, "stroke". Each record's points are released once converted; strokes
// whose dash arrays are one shared array share one "dashes" list.
pybind11::list drawing_records_to_list(std::vector<PelPdfium::DrawingRecord>& records);

// The drawings of page `page_index` of a Document, read by its pdfium document without the
// interpreter lock, points and boxes in the display space of the page reads; an empty list when
// pdfium cannot load the document or the page. Raises when its content paints more paths than
// kDrawingsMaxPathsPerPage, or when its dash arrays pass their budget (pdf/limits.h), and when
// pdfium's worker passes a limit.
pybind11::list build_drawings_list(const PyPelDocument& document, int32_t page_index);

}  // namespace PelPython
