// Small makers of Python values for the page outputs; each throws the binding library's error
// when the object cannot be made.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "extract/text_page.h"

namespace PelPython {

// A Python float from a 32-bit float widened.
inline pybind11::float_ py_float(float value) { return pybind11::float_(static_cast<double>(value)); }

pybind11::tuple py_box(const PelExtract::PelBox& box);
pybind11::tuple py_point(const PelExtract::PelPoint& point);

// A str of bytes that are not necessarily UTF-8 (names and texts read from the file).
pybind11::str py_str_from_file_bytes(std::string_view bytes);

// Sets d[key] = value without a conversion of either.
void set_item(const pybind11::dict& d, const pybind11::handle& key, const pybind11::handle& value);

}  // namespace PelPython
