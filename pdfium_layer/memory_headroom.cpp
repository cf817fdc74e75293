#include "pdfium_layer/memory_headroom.h"

#include <sys/mman.h>

#include <limits>

#include "pdf/limits.h"

namespace PelPdfium {

bool has_room_for(uint64_t bytes) {
  const uint64_t wanted = bytes + PelExtract::kPdfiumWorkingRoom;
  if (bytes > std::numeric_limits<uint64_t>::max() - PelExtract::kPdfiumWorkingRoom ||
      wanted > std::numeric_limits<size_t>::max()) {
    return false;
  }
  // Reserved, never touched: the address space limit counts it, the machine's memory does not.
  void* probe = ::mmap(nullptr, static_cast<size_t>(wanted), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  ::munmap(probe, static_cast<size_t>(wanted));
  return true;
}

}  // namespace PelPdfium
