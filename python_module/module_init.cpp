/*
 * Sets up the Python module with multi-phase initialisation. PyInit_pellura_core first compares
 * the interpreter's version with the one the module was built for, then hands Python a module
 * definition whose exec slot is module_exec. module_exec builds the bindings only when the binding
 * library has no cached module under the spec's name. init_module_bindings refuses the import
 * unless pdfium's worker program is executable, and only then registers the docstring, the module
 * function and the classes.
 */
#include "python_module/module_init.h"

#include <pybind11/pybind11.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "pdfium_layer/pdfium_workers.h"
#include "python_module/docstrings.h"
#include "python_module/document_bindings.h"
#include "python_module/measure_text_width_binding.h"
#include "python_module/pdfium_editor_bindings.h"
#include "python_module/pdfium_limits_binding.h"
#include "python_module/version_check.h"

namespace py = pybind11;

namespace PelPython {

namespace {

// The major and minor version joined by a dot, fixed when the module is built.
constexpr const char* kCompiledPythonVersion =
    PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION);

// Runs once per interpreter; a re-import finds the module in the binding library's cache and
// gets the same function and class objects back.
int module_exec(PyObject* raw_module) {
  try {
    py::detail::ensure_internals();
    auto module = py::reinterpret_borrow<py::module_>(raw_module);
    // Keyed by the module spec's name, so a second import finds the finished module and skips
    // registration.
    if (!py::detail::get_cached_module(module.attr("__spec__").attr("name"))) {
      init_module_bindings(module);
      py::detail::cache_completed_module(module);
    }
    return 0;
  }
  // Any C++ exception becomes a Python exception; the -1 reports the failed exec to the
  // interpreter.
  PYBIND11_CATCH_INIT_EXCEPTIONS
  return -1;
}

}  // namespace

void init_module_bindings(py::module_& module) {
  // A module without its renderer fails at import, not at its first render. pdfium itself is
  // loaded by the worker alone.
  const std::string worker = PelPdfium::worker_program_path();
  // access checks execute permission for this process; on failure errno gives the reason in the
  // message.
  if (::access(worker.c_str(), X_OK) != 0)
    throw py::import_error("Cannot find pdfium's worker: " + worker + ": " + std::strerror(errno));
  module.doc() = docs::kModule;
  def_measure_text_width(module);
  def_pdfium_limits(module);
  register_document(module);
  register_pdfium_editor_doc(module);
}

}  // namespace PelPython

extern "C" PYBIND11_EXPORT PyObject* PyInit_pellura_core() {
  using PelPython::kCompiledPythonVersion;
  const char* runtime_version = Py_GetVersion();
  if (!PelPython::python_version_compatible(kCompiledPythonVersion, runtime_version)) {
    PyErr_Format(PyExc_ImportError,
                 "Python version mismatch: module was compiled for Python %s, "
                 "but the interpreter version is incompatible: %s.",
                 kCompiledPythonVersion, runtime_version);
    // Returning null with the ImportError set makes the import fail before any binding is made.
    return nullptr;
  }
  try {
    py::detail::ensure_internals();
    // Static because the definition Python receives must stay alive after this call; not_supported
    // makes subinterpreters refuse the import.
    static py::detail::slots_array slots =
        py::detail::init_slots(&PelPython::module_exec, py::multiple_interpreters::not_supported());
    static PyModuleDef definition{
        PyModuleDef_HEAD_INIT, "pellura_core", nullptr, 0, nullptr, slots.data(), nullptr, nullptr,
        nullptr};
    return PyModuleDef_Init(&definition);
  }
  PYBIND11_CATCH_INIT_EXCEPTIONS
  return nullptr;
}
