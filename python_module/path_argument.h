// The path argument of the constructors of Document and PdfiumEditorDoc: a str, taken as UTF-8,
// or a bytearray holding a path's bytes (a path that is no UTF-8 can be given no other way).
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace PelPython {

struct PelPathArgument {
  std::string path;
  bool from_bytearray = false;
};

// Raises TypeError when a bytearray argument holds a NUL byte or a line break: such bytes name no
// file a caller meant, they are a document's data handed over in a bytearray instead of bytes,
// and a message quoting them as a path would be thousands of characters of escaped binary.
// `class_name` names the constructor in the message.
void refuse_data_given_as_path(const PelPathArgument& argument, std::string_view class_name);

}  // namespace PelPython

namespace pybind11::detail {

// Converts as the binding library converts a std::string from a str, bytes or bytearray, and
// tells a bytearray apart. Shown as "str" in signatures.
template <>
struct type_caster<PelPython::PelPathArgument> {
  PYBIND11_TYPE_CASTER(PelPython::PelPathArgument, const_name("str"));

  bool load(handle source, bool /*convert*/) {
    PyObject* object = source.ptr();
    if (object == nullptr) return false;
    if (PyUnicode_Check(object)) {
      Py_ssize_t size = 0;
      const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
      if (utf8 == nullptr) {
        PyErr_Clear();  // lone surrogates: no UTF-8 form, no match
        return false;
      }
      value = {std::string(utf8, static_cast<std::size_t>(size)), false};
      return true;
    }
    if (PyByteArray_Check(object)) {
      value = {std::string(PyByteArray_AS_STRING(object),
                           static_cast<std::size_t>(PyByteArray_GET_SIZE(object))),
               true};
      return true;
    }
    if (PyBytes_Check(object)) {
      value = {std::string(PyBytes_AS_STRING(object),
                           static_cast<std::size_t>(PyBytes_GET_SIZE(object))),
               false};
      return true;
    }
    return false;
  }
};

}  // namespace pybind11::detail
