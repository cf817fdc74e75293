#include "pdfium_layer/pdfium_startup.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "pdfium_layer/fpdf_api.h"

namespace PelPdfium {

namespace {

std::once_flag pdfium_started;
std::once_flag pdfium_shutdown_registered;
std::atomic<bool> pdfium_up{false};
std::atomic<bool> pdfium_shut_down{false};

void destroy_pdfium_at_exit() { destroy_pdfium_library(); }

}  // namespace

bool ensure_pdfium_started() {
  std::call_once(pdfium_started, [] {
    if (pdfium_shut_down.load()) return;
    FPDF_InitLibrary();
    pdfium_up.store(true);
  });
  return pdfium_running();
}

bool pdfium_running() { return pdfium_up.load() && !pdfium_shut_down.load(); }

void register_pdfium_shutdown_at_exit() {
  std::call_once(pdfium_shutdown_registered, [] { std::atexit(destroy_pdfium_at_exit); });
}

void destroy_pdfium_library() {
  // Documents still held by editor objects stay unclosed: pdfium is gone and must not be
  // entered again, so their holders check pdfium_running() before closing.
  if (pdfium_shut_down.exchange(true)) return;
  if (pdfium_up.load()) FPDF_DestroyLibrary();
}

}  // namespace PelPdfium
