/*
 * Makes a Python str from file bytes. Valid UTF-8 is used as it is; other input goes through
 * utf8_with_replacement first.
 */
#include "python_module/python_values.h"

#include "python_module/utf8_text.h"

namespace py = pybind11;

namespace PelPython {

py::str py_str_from_file_bytes(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return py_str(bytes);
  return py_str(utf8_with_replacement(bytes));
}

}  // namespace PelPython
