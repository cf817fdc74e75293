// pdfium_limits() and set_pdfium_limits(): the limits pdfium's workers run under.
#pragma once

#include <pybind11/pybind11.h>

namespace PelPython {

void def_pdfium_limits(pybind11::module_& module);

}  // namespace PelPython
