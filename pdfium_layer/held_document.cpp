/*
 * Loads a held document once, at its first use, and keeps one page of it open at a time. The first
 * two calls run under the caller's lock_pdfium(). Release takes that lock itself and resets every
 * field, so the next call loads again.
 */
#include "pdfium_layer/held_document.h"

#include "pdfium_layer/pdfium_startup.h"

namespace PelPdfium {

FPDF_DOCUMENT held_pdfium_document(HeldPdfiumDocument& held) {
  if (!held.load_tried) {
    held.load_tried = true;
    held.document = open_document_from_source(held.path, held.bytes);
    // A code is read only when loading failed while pdfium runs; otherwise it stays 0.
    held.load_error = held.document || !pdfium_running() ? 0 : fpdf().FPDF_GetLastError();
  }
  return held.document.get();
}

FPDF_PAGE held_pdfium_page(HeldPdfiumDocument& held, int32_t page_index) {
  if (held.page && held.page_index == page_index) return held.page.get();
  // The previous page closes before another loads, so at most one page is open.
  held.page.reset();
  held.page_index = -1;
  FPDF_DOCUMENT document = held_pdfium_document(held);
  if (!document) return nullptr;
  held.page.reset(fpdf().FPDF_LoadPage(document, page_index));
  if (held.page) held.page_index = page_index;
  return held.page.get();
}

void release_held_document(HeldPdfiumDocument& held) {
  const auto lock = lock_pdfium();
  held.page.reset();
  held.page_index = -1;
  held.document.reset();
  held.load_tried = false;
  held.load_error = 0;
}

}  // namespace PelPdfium
