#include "python_module/pdfium_editor_bindings.h"

#include <pybind11/stl.h>

#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "pdfium_layer/memory_headroom.h"
#include "python_module/docstrings.h"

namespace py = pybind11;

namespace PelPython {

namespace {

void raise_on_failure(const PelPdfium::EditorFailure& failure) {
  if (failure == PelPdfium::kOutOfMemory) {
    PyErr_NoMemory();
    throw py::error_already_set();
  }
  if (failure) throw std::runtime_error(failure.text());
}

// Runs an editor operation without the interpreter lock: loading, importing and saving can take
// long, and pdfium's own lock (taken inside) keeps its calls one at a time.
template <class Operation>
PelPdfium::EditorFailure released(Operation&& operation) {
  py::gil_scoped_release release;
  return operation();
}

std::span<const uint8_t> bytes_view(const py::bytes& data) {
  const std::string_view view = data;
  return {reinterpret_cast<const uint8_t*>(view.data()), view.size()};
}

}  // namespace

PyPdfiumEditorDoc::PyPdfiumEditorDoc(const py::bytes& data) {
  const std::span<const uint8_t> bytes = bytes_view(data);
  raise_on_failure(released([&] { return PelPdfium::editor_load_bytes(editor, bytes); }));
}

PyPdfiumEditorDoc::~PyPdfiumEditorDoc() {
  if (!PyGILState_Check()) return;
  py::gil_scoped_release release;
  PelPdfium::editor_close(editor);
}

void PyPdfiumEditorDoc::close() {
  py::gil_scoped_release release;
  PelPdfium::editor_close(editor);
}

void PyPdfiumEditorDoc::import_pages(PyPdfiumEditorDoc& src, const std::string& page_range) {
  raise_on_failure(
      released([&] { return PelPdfium::editor_import_pages(editor, src.editor, page_range); }));
}

py::bytes PyPdfiumEditorDoc::save() {
  std::vector<uint8_t> bytes;
  raise_on_failure(released([&] { return PelPdfium::editor_save_to_bytes(editor, bytes); }));
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void PyPdfiumEditorDoc::save_to_file(const std::string& path) {
  raise_on_failure(released([&] { return PelPdfium::editor_save_to_file(editor, path); }));
}

void PyPdfiumEditorDoc::clean_contents(int32_t page_index) {
  raise_on_failure(released([&] { return PelPdfium::editor_clean_contents(editor, page_index); }));
}

void PyPdfiumEditorDoc::insert_image_rgba(int32_t page_index, int32_t width, int32_t height,
                                          const py::bytes& rgba,
                                          const std::array<float, 4>& rect) {
  const std::span<const uint8_t> pixels = bytes_view(rgba);
  raise_on_failure(released([&] {
    return PelPdfium::editor_insert_image_rgba(editor, page_index, width, height, pixels, rect);
  }));
}

void PyPdfiumEditorDoc::show_pdf_page(int32_t page_index, PyPdfiumEditorDoc& src,
                                      int32_t src_page, const std::array<float, 4>& rect) {
  raise_on_failure(released([&] {
    return PelPdfium::editor_check_page_placement(editor, page_index, src.editor, src_page, rect);
  }));
}

std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_new() {
  auto record = std::make_unique<PyPdfiumEditorDoc>();
  PelPdfium::editor_create_new(record->editor);
  return record;
}

std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_from_bytes(const py::bytes& data) {
  return std::make_unique<PyPdfiumEditorDoc>(data);
}

std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_from_path(const PelPathArgument& argument) {
  refuse_data_given_as_path(argument, "PdfiumEditorDoc");
  const std::string& path = argument.path;
  auto record = std::make_unique<PyPdfiumEditorDoc>();
  raise_on_failure(released([&] { return PelPdfium::editor_load_path(record->editor, path); }));
  return record;
}

void register_pdfium_editor_doc(py::module_& module) {
  // Self is taken by reference in every method: a pointer would let None through as null.
  // Every argument is positional only; the names are for help() alone.
  using Doc = PyPdfiumEditorDoc;
  py::class_<Doc>(module, "PdfiumEditorDoc", docs::kEditorClass)
      .def(py::init(&make_editor_doc_new), docs::kEditorNew)
      .def(py::init(&make_editor_doc_from_bytes), py::arg("data"), py::pos_only(),
           docs::kEditorFromBytes)
      .def(py::init(&make_editor_doc_from_path), py::arg("path"), py::pos_only(),
           docs::kEditorFromPath)
      .def("close", [](Doc& self) { self.close(); }, docs::kEditorClose)
      .def(
          "import_pages",
          [](Doc& self, Doc& src, const std::string& page_range) {
            self.import_pages(src, page_range);
          },
          py::arg("src"), py::arg("page_range"), py::pos_only(), docs::kEditorImportPages)
      .def("save", [](Doc& self) { return self.save(); }, docs::kEditorSave)
      .def(
          "save_to_file", [](Doc& self, const std::string& path) { self.save_to_file(path); },
          py::arg("path"), py::pos_only(), docs::kEditorSaveToFile)
      .def(
          "clean_contents", [](Doc& self, int32_t page_index) { self.clean_contents(page_index); },
          py::arg("page_index"), py::pos_only(), docs::kEditorCleanContents)
      .def(
          "insert_image_rgba",
          [](Doc& self, int32_t page_index, int32_t width, int32_t height, const py::bytes& rgba,
             const std::array<float, 4>& rect) {
            self.insert_image_rgba(page_index, width, height, rgba, rect);
          },
          py::arg("page_index"), py::arg("width"), py::arg("height"), py::arg("rgba"),
          py::arg("rect"), py::pos_only(), docs::kEditorInsertImageRgba)
      .def(
          "show_pdf_page",
          [](Doc& self, int32_t page_index, Doc& src, int32_t src_page,
             const std::array<float, 4>& rect, bool) {
            self.show_pdf_page(page_index, src, src_page, rect);
          },
          py::arg("page_index"), py::arg("src"), py::arg("src_page"), py::arg("rect"),
          py::arg("flag"), py::pos_only(), docs::kEditorShowPdfPage);
}

}  // namespace PelPython
