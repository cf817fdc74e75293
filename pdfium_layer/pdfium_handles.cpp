/*
 * Deleters for the pdfium handle owners, and the opener of documents. Each deleter takes
 * lock_pdfium and calls pdfium only while pdfium_running() holds, so a handle released after
 * shutdown is dropped without a call.
 */
#include "pdfium_layer/pdfium_handles.h"

#include "pdfium_layer/pdfium_startup.h"

namespace PelPdfium {

void PdfiumDocumentCloser::operator()(FPDF_DOCUMENT document) const {
  const auto lock = lock_pdfium();
  if (pdfium_running()) fpdf().FPDF_CloseDocument(document);
}

void PdfiumPageCloser::operator()(FPDF_PAGE page) const {
  const auto lock = lock_pdfium();
  if (pdfium_running()) fpdf().FPDF_ClosePage(page);
}

void PdfiumBitmapDestroyer::operator()(FPDF_BITMAP bitmap) const {
  const auto lock = lock_pdfium();
  if (pdfium_running()) fpdf().FPDFBitmap_Destroy(bitmap);
}

void PdfiumPageObjectDestroyer::operator()(FPDF_PAGEOBJECT page_object) const {
  const auto lock = lock_pdfium();
  if (pdfium_running()) fpdf().FPDFPageObj_Destroy(page_object);
}

PdfiumDocument open_document_from_source(const std::string& path,
                                         std::span<const uint8_t> bytes) {
  if (!pdfium_running()) return nullptr;
  // Bytes take precedence over the path; the memory marker with no bytes loads an empty buffer
  // rather than a file named like the marker.
  if (!bytes.empty() || path == kMemoryDocumentPath) {
    // pdfium refuses a null buffer even for zero bytes; an empty document fails as unreadable.
    static const uint8_t kNoBytes = 0;
    const void* data = bytes.empty() ? &kNoBytes : bytes.data();
    return PdfiumDocument(fpdf().FPDF_LoadMemDocument64(data, bytes.size(), ""));
  }
  // c_str() would end the path at the embedded NUL and name a different file, so such a path is
  // refused.
  if (path.find('\0') != std::string::npos) return nullptr;
  return PdfiumDocument(fpdf().FPDF_LoadDocument(path.c_str(), ""));
}

}  // namespace PelPdfium
