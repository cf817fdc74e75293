// The bodies of Document.redact_pages_bytes, Document.redact_pages and Document.redact_rects,
// taking the document record and the converted arguments; each raises the method's fixed
// RuntimeError when the save fails.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "python_module/document_bindings.h"

namespace PelPython {

using RedactRect = std::array<float, 4>;  // x0, y0, x1, y1 in display space
using PageRectsMap = std::map<int32_t, std::vector<RedactRect>>;

// min_overlap_ratio is accepted and has no effect.
pybind11::bytes redact_pages_bytes(PyPelDocument& self, const PageRectsMap& page_rects_map,
                                   float min_overlap_ratio);
pybind11::dict redact_pages(PyPelDocument& self, const std::string& output_pdf,
                            const PageRectsMap& page_rects_map, float min_overlap_ratio);
pybind11::dict redact_rects(PyPelDocument& self, const std::string& output_pdf,
                            int32_t page_index, const std::vector<RedactRect>& rects,
                            float min_overlap_ratio);

}  // namespace PelPython
