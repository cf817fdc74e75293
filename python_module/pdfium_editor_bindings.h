// The Python class PdfiumEditorDoc over the pdfium editor document.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "pdfium_layer/pdfium_workers.h"
#include "python_module/path_argument.h"

namespace PelPython {

// The document itself lives in pdfium's editor worker (pdfium_workers.h), named by `id`.
struct PyPdfiumEditorDoc {
  PyPdfiumEditorDoc() = default;
  PyPdfiumEditorDoc(const PyPdfiumEditorDoc&) = delete;
  PyPdfiumEditorDoc& operator=(const PyPdfiumEditorDoc&) = delete;
  // Closes without the interpreter lock, as close() does.
  ~PyPdfiumEditorDoc();

  // Waits for the editor worker, which a call on another thread may hold for long, without the
  // interpreter lock. Later calls raise "the editor document is closed".
  void close();
  void import_pages(PyPdfiumEditorDoc& src, const std::string& page_range);
  pybind11::bytes save();
  void save_to_file(const std::string& path);
  void clean_contents(int32_t page_index);
  void insert_image_rgba(int32_t page_index, int32_t width, int32_t height,
                         const pybind11::bytes& rgba, const std::array<float, 4>& rect);
  // Checks its arguments and places nothing: kept for callers that expect the method.
  void show_pdf_page(int32_t page_index, PyPdfiumEditorDoc& src, int32_t src_page,
                     const std::array<float, 4>& rect);

  uint64_t id = PelPdfium::new_editor_id();
  bool open = false;
};

std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_new();
std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_from_bytes(const pybind11::bytes& data);
std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_from_path(const PelPathArgument& argument);

void register_pdfium_editor_doc(pybind11::module_& module);

}  // namespace PelPython
