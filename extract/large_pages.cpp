#include "extract/large_pages.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace PelExtract {

void* allocate_on_large_pages(std::size_t bytes) {
  void* block = nullptr;
  if (bytes < kLargePagesBytes) {
    block = std::malloc(bytes == 0 ? 1 : bytes);
  } else if (posix_memalign(&block, kLargePagesBytes, bytes) == 0) {
#if defined(__linux__)
    // Advice only: where the system keeps its large pages to itself, the block stays as it is.
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
  } else {
    block = nullptr;
  }
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void free_on_large_pages(void* block) { std::free(block); }

}  // namespace PelExtract
