// The body of Document.get_drawings: pdfium's path records as Python dictionaries.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/document.h"
#include "pdfium_layer/page_drawings.h"

namespace PelPython {

// One dictionary per record: "type", "scissor_clip", "fill_color" or "stroke_color", "ctm",
// "path" and, for strokes, "stroke". Each record's points are released once converted.
pybind11::list drawing_records_to_list(std::vector<PelPdfium::DrawingRecord>& records);

// The drawings of page `page_index` of a Document's document, read by pdfium from the bytes read
// at opening without the interpreter lock; an empty list when pdfium cannot load the document or
// the page. Raises when drawing the page would pass the page budget, or when its content paints
// more paths than kDrawingsMaxPathsPerPage (pdf/limits.h).
pybind11::list build_drawings_list(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                   int32_t page_index);

}  // namespace PelPython
