// The module body: docstring and the registration of the module's function and classes.
#pragma once

#include <pybind11/pybind11.h>

namespace PelPython {

void init_module_bindings(pybind11::module_& module);

}  // namespace PelPython
