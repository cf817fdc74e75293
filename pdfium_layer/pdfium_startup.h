// One-time start-up of the pdfium library, shared by every pdfium user in the process, and its
// shutdown at process exit.
#pragma once

#include <mutex>

namespace PelPdfium {

// Starts pdfium on the first call in the process; later calls return at once. Returns whether
// pdfium may be called now: false when the library cannot be loaded or has been shut down.
bool ensure_pdfium_started();

// True between start-up and shutdown. Every pdfium call, closing handles included, is made
// only while this holds.
bool pdfium_running();

// Registers destroy_pdfium_library for process exit, once per process; the renderer calls it.
void register_pdfium_shutdown_at_exit();

// pdfium is not thread-safe: every entry into it, closing handles included, holds this lock,
// and callers release the interpreter lock around the long ones. It is recursive so that a
// function holding it may close the handles it owns.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lock_pdfium();

// Shuts pdfium down; later calls, and calls before start-up, do nothing.
void destroy_pdfium_library();

}  // namespace PelPdfium
