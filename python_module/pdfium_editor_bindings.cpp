#include "python_module/pdfium_editor_bindings.h"

#include <pybind11/stl.h>

#include <ctime>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "pdf/error_messages.h"
#include "pdf/open_document.h"
#include "pdf/output_file.h"
#include "pdfium_layer/editor_document.h"
#include "python_module/docstrings.h"
#include "python_module/pdfium_worker_errors.h"

namespace py = pybind11;

namespace PelPython {

namespace {

using PelPdfium::EditorOperation;
using PelPdfium::MessageWriter;

constexpr const char* kClosed = "the editor document is closed";

MessageWriter editor_request(EditorOperation operation, uint64_t id) {
  MessageWriter request(PelPdfium::WorkerMessage::kEditor);
  request.put_u32(static_cast<uint32_t>(operation));
  request.put_u64(id);
  return request;
}

void put_rect(MessageWriter& request, const std::array<float, 4>& rect) {
  for (float value : rect) request.put_f32(value);
}

std::span<const uint8_t> bytes_view(const py::bytes& data) {
  const std::string_view view = data;
  return {reinterpret_cast<const uint8_t*>(view.data()), view.size()};
}

void require_open(const PyPdfiumEditorDoc& editor) {
  if (!editor.open) throw std::runtime_error(kClosed);
}

// Runs the request in the editor worker without the interpreter lock (loading, importing and
// saving can take long), and raises what it failed with: the editor's own message, or the limit
// its worker passed, naming `what` and the page when there is one.
void run(MessageWriter request, const PelPdfium::EditorCallEffect& effect,
         const char* what, std::optional<int32_t> page = std::nullopt,
         std::vector<uint8_t>* saved = nullptr, std::vector<uint8_t> tail = {},
         PelPdfium::OwnedFd sealed = {}) {
  PelPdfium::WorkerCall call;
  {
    py::gil_scoped_release release;
    call = PelPdfium::editor_call(std::move(request), effect, saved, std::move(tail),
                                  std::move(sealed));
  }
  if (call.end != PelPdfium::CallEnd::kDone) raise_worker_failure(call, what, page, "");
}

PelPdfium::EditorCallEffect changes(uint64_t id, uint64_t source = 0) {
  return {id, source, true, false};
}

void close_editor(PyPdfiumEditorDoc& editor) {
  if (!editor.open) return;
  editor.open = false;
  PelPdfium::editor_call(editor_request(EditorOperation::kClose, editor.id),
                         {editor.id, 0, true, true});
}

}  // namespace

PyPdfiumEditorDoc::~PyPdfiumEditorDoc() {
  if (!open || !PyGILState_Check()) return;
  py::gil_scoped_release release;
  close_editor(*this);
}

void PyPdfiumEditorDoc::close() {
  py::gil_scoped_release release;
  close_editor(*this);
}

void PyPdfiumEditorDoc::import_pages(PyPdfiumEditorDoc& src, const std::string& page_range) {
  require_open(*this);
  require_open(src);
  MessageWriter request = editor_request(EditorOperation::kImportPages, id);
  request.put_u64(src.id);
  request.put_string(page_range);
  run(request, changes(id, src.id), "PdfiumEditorDoc.import_pages");
}

py::bytes PyPdfiumEditorDoc::save() {
  require_open(*this);
  std::vector<uint8_t> bytes;
  run(editor_request(EditorOperation::kSave, id), {}, "PdfiumEditorDoc.save", std::nullopt,
      &bytes);
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void PyPdfiumEditorDoc::save_to_file(const std::string& path) {
  require_open(*this);
  std::vector<uint8_t> bytes;
  run(editor_request(EditorOperation::kSave, id), {}, "PdfiumEditorDoc.save_to_file",
      std::nullopt, &bytes);
  std::string reason;
  PelExtract::PelOutputFileResult written;
  {
    py::gil_scoped_release release;
    written = PelExtract::write_output_file(path, bytes, &reason);
  }
  switch (written) {
    case PelExtract::PelOutputFileResult::written:
      return;
    case PelExtract::PelOutputFileResult::cannot_open:
      throw std::runtime_error("Cannot open file for writing: " +
                               PelExtract::file_failure(path, reason));
    case PelExtract::PelOutputFileResult::write_failed:
      break;
  }
  throw std::runtime_error("Failed to write file: " + PelExtract::file_failure(path, reason));
}

void PyPdfiumEditorDoc::clean_contents(int32_t page_index) {
  require_open(*this);
  MessageWriter request = editor_request(EditorOperation::kCleanContents, id);
  request.put_i32(page_index);
  run(request, changes(id), "PdfiumEditorDoc.clean_contents", page_index);
}

void PyPdfiumEditorDoc::insert_image_rgba(int32_t page_index, int32_t width, int32_t height,
                                          const py::bytes& rgba,
                                          const std::array<float, 4>& rect) {
  require_open(*this);
  MessageWriter request = editor_request(EditorOperation::kInsertImage, id);
  request.put_i32(page_index);
  request.put_i32(width);
  request.put_i32(height);
  request.put_bytes(bytes_view(rgba));
  put_rect(request, rect);
  run(request, changes(id), "PdfiumEditorDoc.insert_image_rgba", page_index);
}

void PyPdfiumEditorDoc::show_pdf_page(int32_t page_index, PyPdfiumEditorDoc& src,
                                      int32_t src_page, const std::array<float, 4>& rect) {
  require_open(*this);
  require_open(src);
  MessageWriter request = editor_request(EditorOperation::kCheckPlacement, id);
  request.put_i32(page_index);
  request.put_u64(src.id);
  request.put_i32(src_page);
  put_rect(request, rect);
  run(request, {}, "PdfiumEditorDoc.show_pdf_page", page_index);
}

std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_new() {
  auto record = std::make_unique<PyPdfiumEditorDoc>();
  // Dated now, once: made again in another worker, the document keeps this date.
  MessageWriter request = editor_request(EditorOperation::kNew, record->id);
  request.put_u64(static_cast<uint64_t>(std::time(nullptr)));
  run(request, changes(record->id), "PdfiumEditorDoc()");
  record->open = true;
  return record;
}

std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_from_bytes(const py::bytes& data) {
  auto record = std::make_unique<PyPdfiumEditorDoc>();
  // The bytes go last, as the request's tail: kept for a replay without another copy. (A frame
  // too large for the protocol is refused whole by the send.)
  const std::span<const uint8_t> view = bytes_view(data);
  MessageWriter request = editor_request(EditorOperation::kLoadBytes, record->id);
  request.put_u32(static_cast<uint32_t>(view.size()));
  run(std::move(request), changes(record->id), "PdfiumEditorDoc(data)", std::nullopt, nullptr,
      std::vector<uint8_t>(view.begin(), view.end()));
  record->open = true;
  return record;
}

std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_from_path(const PelPathArgument& argument) {
  refuse_data_given_as_path(argument, "PdfiumEditorDoc");
  const std::string& path = argument.path;
  auto record = std::make_unique<PyPdfiumEditorDoc>();
  // The file copied once into a sealed file that the worker maps, and that a replay hands to the
  // next worker: the same document whatever becomes of the file.
  uint64_t size = 0;
  PelPdfium::OwnedFd sealed;
  {
    py::gil_scoped_release release;
    sealed = PelPdfium::sealed_copy_of_file(path, size);
  }
  if (sealed && size > 0) {
    MessageWriter request = editor_request(EditorOperation::kLoadFileSealed, record->id);
    request.put_string(path);
    request.put_u64(size);
    run(std::move(request), changes(record->id), "PdfiumEditorDoc(path)", std::nullopt, nullptr,
        {}, std::move(sealed));
    record->open = true;
    return record;
  }
  // Else read as Document reads it: a regular file only, whole, and without waiting on a FIFO
  // or a device; what cannot be read fails with the system's reason, and what can goes to the
  // worker in the request.
  std::vector<uint8_t> bytes;
  std::string reason;
  bool read = false;
  {
    py::gil_scoped_release release;
    read = PelExtract::read_whole_file(path, bytes, &reason);
  }
  if (read && bytes.empty()) reason = "the file is empty";
  if (!read || bytes.empty()) {
    throw std::runtime_error(std::string(PelPdfium::kLoadFileFailed) + ": " +
                             PelExtract::file_failure(path, reason));
  }
  // The bytes go last, as the request's tail: kept for a replay without another copy.
  MessageWriter request = editor_request(EditorOperation::kLoadFileBytes, record->id);
  request.put_string(path);
  request.put_u32(static_cast<uint32_t>(bytes.size()));
  run(std::move(request), changes(record->id), "PdfiumEditorDoc(path)", std::nullopt, nullptr,
      std::move(bytes));
  record->open = true;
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
