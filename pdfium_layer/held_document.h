// A pdfium document kept open by its holder and loaded at its first use, so that every page
// drawn or read from it costs that page and not the loading of the whole document.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pdfium_layer/pdfium_handles.h"

namespace PelPdfium {

struct HeldPdfiumDocument {
  HeldPdfiumDocument(std::string source_path, std::span<const uint8_t> source_bytes)
      : path(std::move(source_path)), bytes(source_bytes) {}
  HeldPdfiumDocument(const HeldPdfiumDocument&) = delete;
  HeldPdfiumDocument& operator=(const HeldPdfiumDocument&) = delete;

  // Where the document comes from (see open_document_from_source); the bytes outlive the holder.
  std::string path;
  std::span<const uint8_t> bytes;
  bool load_tried = false;
  unsigned long load_error = 0;  // pdfium's code when loading failed
  PdfiumDocument document;       // null until loaded, or when loading failed
  // The page loaded last, kept for the next call on it (declared after the document, so that it
  // closes first).
  PdfiumPage page;
  int32_t page_index = -1;
};

// The document, loaded at the first call; null when pdfium cannot load it (a failed load is not
// tried again: `load_error` keeps pdfium's code). The caller holds lock_pdfium() and pdfium has
// been started.
FPDF_DOCUMENT held_pdfium_document(HeldPdfiumDocument& held);

// Page `page_index` of the loaded document, kept loaded until another page is asked for; null
// when pdfium cannot load it. The caller holds lock_pdfium().
FPDF_PAGE held_pdfium_page(HeldPdfiumDocument& held, int32_t page_index);

// Closes the document; the next use loads it again.
void release_held_document(HeldPdfiumDocument& held);

}  // namespace PelPdfium
