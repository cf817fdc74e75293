/*
 * Turns a worker call that did not complete into a Python exception.
 */
#include "python_module/pdfium_worker_errors.h"

#include <pybind11/pybind11.h>

#include <stdexcept>

namespace py = pybind11;

namespace PelPython {

void raise_worker_failure(const PelPdfium::WorkerCall& call, const char* what,
                          std::optional<int32_t> page, const std::string& failed_prefix) {
  using PelPdfium::CallEnd;
  // The call's own failure keeps its message, with only the prefix added; the other ends get the
  // limit message from worker_failure_text.
  if (call.end == CallEnd::kFailed || call.end == CallEnd::kOverBudget)
    throw std::runtime_error(failed_prefix + call.message);
  const std::string text = PelPdfium::worker_failure_text(call, what, page);
  PyObject* type = PyExc_RuntimeError;
  if (call.end == CallEnd::kOutOfMemory) type = PyExc_MemoryError;
  if (call.end == CallEnd::kTimedOut) type = PyExc_TimeoutError;
  PyErr_SetString(type, text.c_str());
  // The error set just above reaches Python through this exception.
  throw py::error_already_set();
}

}  // namespace PelPython
