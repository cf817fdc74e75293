#include "pdfium_layer/pdfium_startup.h"

#include <mutex>

#include "pdfium_layer/fpdf_api.h"

namespace PelPdfium {

namespace {
std::once_flag pdfium_started;
}  // namespace

void ensure_pdfium_started() {
  std::call_once(pdfium_started, [] { FPDF_InitLibrary(); });
}

void destroy_pdfium_library() { FPDF_DestroyLibrary(); }

}  // namespace PelPdfium
