#include "python_module/python_values.h"

#include "python_module/utf8_text.h"

namespace py = pybind11;

namespace PelPython {

py::tuple py_box(const PelExtract::PelBox& box) {
  py::tuple t(4);
  for (std::size_t i = 0; i < 4; ++i) PyTuple_SET_ITEM(t.ptr(), i, py_float(box[i]).release().ptr());
  return t;
}

py::tuple py_point(const PelExtract::PelPoint& point) {
  py::tuple t(2);
  for (std::size_t i = 0; i < 2; ++i) PyTuple_SET_ITEM(t.ptr(), i, py_float(point[i]).release().ptr());
  return t;
}

py::str py_str_from_file_bytes(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return py::str(bytes.data(), bytes.size());
  const std::string text = utf8_with_replacement(bytes);
  return py::str(text);
}

void set_item(const py::dict& d, const py::handle& key, const py::handle& value) {
  if (PyDict_SetItem(d.ptr(), key.ptr(), value.ptr()) != 0) throw py::error_already_set();
}

}  // namespace PelPython
