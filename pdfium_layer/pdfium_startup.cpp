#include "pdfium_layer/pdfium_startup.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "pdfium_layer/fpdf_api.h"
#include "pdfium_layer/pdfium_library.h"

namespace PelPdfium {

namespace {

std::once_flag pdfium_started;
std::once_flag pdfium_shutdown_registered;
std::atomic<bool> pdfium_up{false};
std::atomic<bool> pdfium_shut_down{false};

void destroy_pdfium_at_exit() { destroy_pdfium_library(); }

std::recursive_mutex pdfium_mutex;

}  // namespace

std::unique_lock<std::recursive_mutex> lock_pdfium() {
  return std::unique_lock<std::recursive_mutex>(pdfium_mutex);
}

bool ensure_pdfium_started() {
  std::call_once(pdfium_started, [] {
    const auto lock = lock_pdfium();
    if (pdfium_shut_down.load() || !load_pdfium_library()) return;
    fpdf().FPDF_InitLibrary();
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
  const auto lock = lock_pdfium();
  if (pdfium_shut_down.exchange(true)) return;
  if (pdfium_up.load()) fpdf().FPDF_DestroyLibrary();
}

}  // namespace PelPdfium
