#pragma once
// Bodies of the Document methods that insert text boxes and filled rectangles from JSON requests.

#include <pybind11/pybind11.h>

#include <string>

#include "python_module/document_bindings.h"

namespace PelPython {

pybind11::bytes document_insert_text_to_pages_json(PyPelDocument& self, const std::string& json_str,
                                                   const std::string& fonts_dir);
pybind11::bytes document_insert_text_to_pages_fit_spacing_json(PyPelDocument& self,
                                                               const std::string& json_str,
                                                               const std::string& fonts_dir);
pybind11::bytes document_insert_rects_to_pages_json(PyPelDocument& self, const std::string& json_str);

}  // namespace PelPython
