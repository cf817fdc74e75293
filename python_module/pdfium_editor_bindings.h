// The Python class PdfiumEditorDoc over the pdfium editor document.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "pdfium_layer/editor_document.h"
#include "python_module/path_argument.h"

namespace PelPython {

struct PyPdfiumEditorDoc {
  PyPdfiumEditorDoc() = default;
  PyPdfiumEditorDoc(const PyPdfiumEditorDoc&) = delete;
  PyPdfiumEditorDoc& operator=(const PyPdfiumEditorDoc&) = delete;
  // Closes without the interpreter lock, as close() does.
  ~PyPdfiumEditorDoc();
  // Loads PDF bytes; raises "FPDF_LoadMemDocument64 failed" when pdfium cannot.
  explicit PyPdfiumEditorDoc(const pybind11::bytes& data);

  // Waits for pdfium's lock, which a render on another thread may hold for long, without the
  // interpreter lock.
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

  PelPdfium::PdfiumEditorDocument editor;
};

std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_new();
std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_from_bytes(const pybind11::bytes& data);
std::unique_ptr<PyPdfiumEditorDoc> make_editor_doc_from_path(const PelPathArgument& argument);

void register_pdfium_editor_doc(pybind11::module_& module);

}  // namespace PelPython
