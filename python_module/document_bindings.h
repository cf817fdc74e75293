// The Python class Document: its record and its registration.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdfium_layer/renderer_pages.h"
#include "pdfium_layer/pdfium_workers.h"
#include "python_module/path_argument.h"

namespace PelPython {

// The object behind one Python Document.
struct PyPelDocument {
  PyPelDocument() = default;
  PyPelDocument(const PyPelDocument&) = delete;
  PyPelDocument& operator=(const PyPelDocument&) = delete;
  // Tells pdfium's workers to drop the document.
  ~PyPelDocument();

  std::string path;  // the path as given, or "<memory>"
  // Holds the bytes read at opening, which every call (pdfium's included) reads: the file may
  // change or go afterwards.
  std::shared_ptr<PelExtract::PelPdfDocument> doc;
  // The number pdfium's workers know the document by: a worker given its bytes at its first
  // render or drawings call keeps them loaded until the document is freed or its caches cleared.
  uint64_t worker_id = PelPdfium::new_worker_document_id();
  // pdfium's page for each page of the list, matched at the first render or drawings call: the
  // bytes never change, so neither does the match.
  mutable PelPdfium::RendererPages renderer_pages;

  // The pages whose content was found to select no pattern: get_drawings marks nothing on their
  // records, and does not read their content for it again (the bytes never change).
  mutable std::mutex pattern_scans;
  mutable std::vector<bool> selects_no_pattern;

  bool known_to_select_no_pattern(int32_t page_index) const;
  void remember_selects_no_pattern(int32_t page_index) const;

  std::span<const uint8_t> bytes() const;
  PelPdfium::WorkerDocument worker_document() const { return {worker_id, bytes()}; }
  int64_t page_count() const;
  bool is_encrypted() const;
  // Releases the page-level caches (objects, form contents, decoded images, per-page maps) under
  // the document's object lock, and has pdfium's workers drop the document; later reads rebuild what they need.
  void clear_page_cache();
};

std::unique_ptr<PyPelDocument> make_document_from_bytes(const pybind11::bytes& bytes);
std::unique_ptr<PyPelDocument> make_document_from_path(const PelPathArgument& argument);

// Registers Document with its constructors and methods.
void register_document(pybind11::module_& module);

}  // namespace PelPython
