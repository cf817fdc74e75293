#include "extract/large_pages.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace PelExtract {

void* allocate_on_large_pages(std::size_t bytes) {
  if (bytes < kLargePagesBytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  void* block = nullptr;
  if (posix_memalign(&block, kLargePagesBytes, bytes) != 0) throw std::bad_alloc();
#if defined(__linux__)
  // Advice only: where the system keeps its large pages to itself, the block stays as it is.
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  return block;
}

void free_on_large_pages(void* block) { std::free(block); }

}  // namespace PelExtract
