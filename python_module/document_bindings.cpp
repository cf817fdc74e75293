#include "python_module/document_bindings.h"

#include <stdexcept>

#include "python_module/drawings_list.h"
#include "python_module/render_page_body.h"

namespace py = pybind11;

namespace PelPython {

int64_t PyPelDocument::page_count() const { return static_cast<int64_t>(doc->page_count()); }

bool PyPelDocument::is_encrypted() const { return doc->is_encrypted; }

std::unique_ptr<PyPelDocument> make_document_from_bytes(const py::bytes& bytes) {
  auto record = std::make_unique<PyPelDocument>();
  record->path = "<memory>";
  char* buffer = nullptr;
  Py_ssize_t length = 0;
  if (PyBytes_AsStringAndSize(bytes.ptr(), &buffer, &length) != 0) throw py::error_already_set();
  record->data.assign(reinterpret_cast<const uint8_t*>(buffer),
                      reinterpret_cast<const uint8_t*>(buffer) + length);
  record->doc = PelExtract::PelPdfDocument::open_from_bytes(record->data);
  if (!record->doc) throw std::runtime_error("Cannot open PDF from bytes or xref not found");
  return record;
}

std::unique_ptr<PyPelDocument> make_document_from_path(const std::string& path) {
  auto record = std::make_unique<PyPelDocument>();
  record->path = path;
  record->doc = PelExtract::PelPdfDocument::open_from_file(record->path);
  if (!record->doc) throw std::runtime_error("Cannot open PDF file or xref not found");
  return record;
}

void register_document(py::module_& module) {
  py::class_<PyPelDocument>(module, "Document")
      .def(py::init(&make_document_from_bytes))
      .def(py::init(&make_document_from_path))
      // Methods take self by reference: the binding library would hand None through as a null
      // pointer.
      .def("page_count", [](const PyPelDocument& self) { return self.page_count(); })
      .def("is_encrypted", [](const PyPelDocument& self) { return self.is_encrypted(); })
      .def(
          "get_drawings",
          [](const PyPelDocument& self, int32_t page_index) {
            return build_drawings_list_from_source(self.path, self.data, page_index);
          },
          py::arg("page_index") = 0)
      .def(
          "render_page",
          [](const PyPelDocument& self, int32_t page_index, float scale, const py::object& clip) {
            return render_page_from_source(self.path, self.data, page_index, scale, clip);
          },
          py::arg("page_index") = 0, py::arg("scale") = 1.0f, py::arg("clip") = py::none());
}

}  // namespace PelPython
