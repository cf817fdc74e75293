/*
 * Exposes pdfium_limits() and set_pdfium_limits() to Python. Both report the worker limits as a
 * dict with "address_space" and "seconds". The setter checks each given value before anything
 * changes, then hands the whole limits struct to the worker layer in one call.
 */
#include "python_module/pdfium_limits_binding.h"

#include <cmath>
#include <optional>

#include <pybind11/stl.h>

#include "pdfium_layer/pdfium_workers.h"
#include "python_module/docstrings.h"

namespace py = pybind11;

namespace PelPython {

namespace {

py::dict limits_dict(const PelPdfium::WorkerLimits& limits) {
  py::dict result;
  result["address_space"] = limits.address_space;
  // An unset time limit shows as None rather than a number.
  result["seconds"] = limits.seconds ? py::object(py::float_(*limits.seconds)) : py::none();
  return result;
}

}  // namespace

void def_pdfium_limits(py::module_& module) {
  module.def(
      "pdfium_limits", [] { return limits_dict(PelPdfium::worker_limits()); },
      docs::kPdfiumLimits);
  module.def(
      "set_pdfium_limits",
      [](std::optional<uint64_t> address_space, std::optional<double> seconds) {
        // Each call starts from the defaults rather than the current limits, so an argument left
        // as None returns that limit to its default.
        PelPdfium::WorkerLimits limits = PelPdfium::default_worker_limits();
        if (address_space) {
          if (*address_space == 0) throw py::value_error("address_space must be > 0");
          limits.address_space = *address_space;
        }
        if (seconds) {
          // The isfinite test is needed because NaN <= 0 is false and would otherwise pass; it
          // also rejects infinity.
          if (!std::isfinite(*seconds) || *seconds <= 0)
            throw py::value_error("seconds must be a finite number greater than 0");
          limits.seconds = seconds;
        }
        PelPdfium::set_worker_limits(limits);
        // Returns the limits just set, in the same form as pdfium_limits().
        return limits_dict(limits);
      },
      py::arg("address_space") = py::none(), py::arg("seconds") = py::none(),
      docs::kSetPdfiumLimits);
}

}  // namespace PelPython
