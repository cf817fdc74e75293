#pragma once

#include <pybind11/pybind11.h>

namespace PelPython {

// Registers the module function measure_text_width.
void def_measure_text_width(pybind11::module_& module);

}  // namespace PelPython
