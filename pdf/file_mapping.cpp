/*
 * Maps a whole file read-only into memory for the parsers and records why a step failed.
 * PelMappedFile owns both the descriptor and the mapping. open releases any earlier mapping first,
 * and close, the destructor and move assignment release both. Moves hand them over and leave the
 * source unmapped. format_system_error builds the text kept in last_error.
 */
#include "pdf/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace PelExtract {

std::string format_system_error(const char* operation) {
  // errno is copied first, because the calls that follow may change it.
  const int code = errno;
  char buffer[256] = {};
  // The buffer starts zeroed and one byte is held back, so a final zero byte always remains in it.
  const char* message = strerror_r(code, buffer, sizeof buffer - 1);
  return std::string(operation) + ": " + message;
}

// Each handle is exchanged for its empty value, so the moved-from object's destructor finds
// nothing to unmap or close.
PelMappedFile::PelMappedFile(PelMappedFile&& other) noexcept
    : view(std::exchange(other.view, nullptr)),
      size(std::exchange(other.size, 0)),
      path(std::move(other.path)),
      last_error(std::move(other.last_error)),
      file_handle(std::exchange(other.file_handle, -1)) {}

PelMappedFile& PelMappedFile::operator=(PelMappedFile&& other) noexcept {
  if (this != &other) {
    // The target's own mapping and descriptor are released before it takes the other's. The self
    // check keeps a self-move from closing what it would then take.
    close();
    view = std::exchange(other.view, nullptr);
    size = std::exchange(other.size, 0);
    path = std::move(other.path);
    last_error = std::move(other.last_error);
    file_handle = std::exchange(other.file_handle, -1);
  }
  return *this;
}

PelMappedFile::~PelMappedFile() { close(); }

bool PelMappedFile::open(const std::string& utf8_path) {
  // Reopening releases the previous mapping first. `path` is recorded even when opening fails.
  close();
  path = utf8_path;
  last_error.clear();
  // An empty path fails without a system error text.
  if (utf8_path.empty()) return false;
  file_handle = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file_handle < 0) {
    last_error = format_system_error("open");
    return false;
  }
  struct stat info {};
  if (fstat(file_handle, &info) != 0) {
    last_error = format_system_error("fstat");
    // The descriptor stays open after this failure until close or the destructor releases it.
    return false;
  }
  // An empty file, or a negative size, is left unmapped with no error text, and its descriptor
  // stays open until close.
  if (info.st_size <= 0) return false;
  const auto length = static_cast<uint64_t>(info.st_size);
  // A private read-only mapping of the whole length; the descriptor is kept open alongside it.
  void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file_handle, 0);
  if (mapped == MAP_FAILED) {
    last_error = format_system_error("mmap");
    return false;
  }
  // Parsers read the image front to back; ask the kernel to read ahead.
  madvise(mapped, length, MADV_SEQUENTIAL);
  view = static_cast<const uint8_t*>(mapped);
  size = length;
  return true;
}

void PelMappedFile::close() {
  // munmap takes a non-const pointer, hence the cast; `size` is the length mapped at open.
  if (view != nullptr) munmap(const_cast<uint8_t*>(view), size);
  view = nullptr;
  size = 0;
  if (file_handle >= 0) ::close(file_handle);
  file_handle = -1;
}

}  // namespace PelExtract
