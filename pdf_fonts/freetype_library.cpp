#include "pdf_fonts/freetype_library.h"

#include <atomic>

namespace PelExtract {
namespace {

std::atomic<int> live_libraries{0};

// Owns one thread's library. Worker pools start fresh threads for every whole-document read, so
// a library that outlived its thread would grow memory without bound in a long-running program.
struct ThreadLibrary {
  FT_Library library = nullptr;
  bool tried = false;

  ThreadLibrary() = default;
  ThreadLibrary(const ThreadLibrary&) = delete;
  ThreadLibrary& operator=(const ThreadLibrary&) = delete;
  ~ThreadLibrary() {
    if (library != nullptr) {
      FT_Done_FreeType(library);
      live_libraries.fetch_sub(1, std::memory_order_relaxed);
    }
  }
};

thread_local ThreadLibrary thread_library;

}  // namespace

FT_Library thread_freetype_library() {
  if (!thread_library.tried) {
    thread_library.tried = true;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
      thread_library.library = library;
      live_libraries.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return thread_library.library;
}

int live_freetype_libraries() { return live_libraries.load(std::memory_order_relaxed); }

}  // namespace PelExtract
