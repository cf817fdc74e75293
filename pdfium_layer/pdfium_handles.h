// Owners of pdfium handles. Each closes its handle on destruction, unless pdfium has been shut
// down by then (a handle that outlives the library is left alone).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "pdfium_layer/fpdf_api.h"

namespace PelPdfium {

struct PdfiumDocumentCloser {
  void operator()(FPDF_DOCUMENT document) const;
};
struct PdfiumPageCloser {
  void operator()(FPDF_PAGE page) const;
};
struct PdfiumBitmapDestroyer {
  void operator()(FPDF_BITMAP bitmap) const;
};
// For a page object that no page owns yet.
struct PdfiumPageObjectDestroyer {
  void operator()(FPDF_PAGEOBJECT page_object) const;
};

using PdfiumDocument = std::unique_ptr<std::remove_pointer_t<FPDF_DOCUMENT>, PdfiumDocumentCloser>;
using PdfiumPage = std::unique_ptr<std::remove_pointer_t<FPDF_PAGE>, PdfiumPageCloser>;
using PdfiumBitmap = std::unique_ptr<std::remove_pointer_t<FPDF_BITMAP>, PdfiumBitmapDestroyer>;
using PdfiumPageObject =
    std::unique_ptr<std::remove_pointer_t<FPDF_PAGEOBJECT>, PdfiumPageObjectDestroyer>;

// The path that a document opened from bytes carries instead of a file path.
inline constexpr const char* kMemoryDocumentPath = "<memory>";

// Opens the document a caller holds: from `bytes` when it has any, or when `path` is the
// in-memory marker (such a document never reads a file of that name); otherwise from the file
// at `path`. `bytes` must outlive the returned document. Null when pdfium cannot load it; pdfium
// must have been started.
PdfiumDocument open_document_from_source(const std::string& path,
                                         std::span<const uint8_t> bytes);

}  // namespace PelPdfium
