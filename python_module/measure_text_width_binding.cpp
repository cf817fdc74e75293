#include "python_module/measure_text_width_binding.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "insert_text/text_width.h"
#include "python_module/docstrings.h"

namespace py = pybind11;

namespace PelPython {

void def_measure_text_width(py::module_& module) {
  module.def(
      "measure_text_width",
      [](const std::string& text, const std::string& font_path, float font_size, bool is_bold,
         bool is_italic) {
        // A NUL would make the system open the file named by the text before it; such a path
        // names no font file, like any other path that cannot be opened.
        if (!std::isfinite(font_size) || font_size <= 0.0f) {
          throw py::value_error("font_size must be a finite number greater than 0");
        }
        if (font_path.find('\0') != std::string::npos) return 0.0;
        return static_cast<double>(
            PelExtract::measure_text_width(text, font_path, font_size, is_bold, is_italic));
      },
      py::arg("text"), py::arg("font_path"), py::arg("font_size"), py::arg("is_bold") = false,
      py::arg("is_italic") = false, docs::kMeasureTextWidth);
}

}  // namespace PelPython
