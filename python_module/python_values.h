// Small makers of Python values for the page outputs. They call the C API directly (the page
// dictionary makes hundreds of thousands of values a second); an object that cannot be made
// raises RuntimeError "Could not allocate <kind> object!", as the binding library's own
// constructors do, and nothing made before leaks.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <stdexcept>
#include <string_view>

#include "extract/text_page.h"

namespace PelPython {

inline constexpr char kListNotMade[] = "Could not allocate list object!";
inline constexpr char kTupleNotMade[] = "Could not allocate tuple object!";
inline constexpr char kDictNotMade[] = "Could not allocate dict object!";
inline constexpr char kStringNotMade[] = "Could not allocate string object!";
inline constexpr char kFloatNotMade[] = "Could not allocate float object!";
inline constexpr char kIntNotMade[] = "Could not allocate int object!";

// Takes over the new reference a C API maker returned. When it returned none, an error other than
// exhausted memory (a decoding error) is raised as it is; exhausted memory raises RuntimeError
// with `not_made`.
inline pybind11::object owned(PyObject* made, const char* not_made) {
  if (made != nullptr) return pybind11::reinterpret_steal<pybind11::object>(made);
  if (PyErr_Occurred() != nullptr && !PyErr_ExceptionMatches(PyExc_MemoryError)) {
    throw pybind11::error_already_set();
  }
  PyErr_Clear();
  throw std::runtime_error(not_made);
}

// A Python float from a 32-bit float widened.
inline pybind11::object py_float(float value) { return owned(PyFloat_FromDouble(static_cast<double>(value)), kFloatNotMade); }

// A tuple of the values as floats.
template <std::size_t N>
pybind11::object py_float_tuple(const std::array<float, N>& values) {
  pybind11::object t = owned(PyTuple_New(N), kTupleNotMade);
  for (std::size_t i = 0; i < N; ++i) {
    PyTuple_SET_ITEM(t.ptr(), i, py_float(values[i]).release().ptr());
  }
  return t;
}

inline pybind11::object py_box(const PelExtract::PelBox& box) { return py_float_tuple(box); }
inline pybind11::object py_point(const PelExtract::PelPoint& point) { return py_float_tuple(point); }

inline pybind11::object py_int(long value) { return owned(PyLong_FromLong(value), kIntNotMade); }

inline pybind11::dict py_dict() { return pybind11::reinterpret_steal<pybind11::dict>(owned(PyDict_New(), kDictNotMade).release()); }

// A copy of the dict: its table of keys is taken in one piece.
inline pybind11::dict py_dict_copy(const pybind11::handle& d) {
  return pybind11::reinterpret_steal<pybind11::dict>(owned(PyDict_Copy(d.ptr()), kDictNotMade).release());
}

// A str of well-formed UTF-8.
inline pybind11::str py_str(std::string_view utf8) {
  const auto size = static_cast<Py_ssize_t>(utf8.size());
  return pybind11::reinterpret_steal<pybind11::str>(owned(PyUnicode_FromStringAndSize(utf8.data(), size), kStringNotMade).release());
}

// A str of bytes that are not necessarily UTF-8 (names and texts read from the file).
pybind11::str py_str_from_file_bytes(std::string_view bytes);

// Sets d[key] = value without a conversion of either.
inline void set_item(const pybind11::dict& d, const pybind11::handle& key, const pybind11::handle& value) {
  if (PyDict_SetItem(d.ptr(), key.ptr(), value.ptr()) != 0) throw pybind11::error_already_set();
}

}  // namespace PelPython
