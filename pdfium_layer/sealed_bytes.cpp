/*
 * Makes and checks the sealed copies that carry a document to a worker. sealed_copy_of_file copies
 * a regular file into a memfd inside the kernel and seals it. map_sealed_bytes, on the receiving
 * side, checks the descriptor's type, size and seals before mapping it read-only. OwnedFd and
 * MappedBytes close or unmap what they hold when destroyed or assigned over.
 */
#include "pdfium_layer/sealed_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace PelPdfium {

namespace {

// The seals map_sealed_bytes demands; the copy also adds F_SEAL_SEAL so that its set of seals
// cannot change later.
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// Copies `from` to its end into `into` in the kernel; false on an error.
bool copy_to_end(int from, int into, uint64_t& copied) {
  copied = 0;
  constexpr size_t kChunk = size_t{1} << 30;
  for (;;) {
    // A null offset reads from the file's own position and advances it, so each pass goes on where
    // the last stopped; a return of 0 is the end of the file.
    const ssize_t sent = ::sendfile(into, from, nullptr, kChunk);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return false;
    if (sent == 0) return true;
    copied += static_cast<uint64_t>(sent);
    // A file that keeps growing while it is read stops the copy here instead of running on past
    // what a frame may carry.
    if (copied > kMaxSealedBytes) return false;
  }
}

}  // namespace

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    // The self-assignment guard keeps the held descriptor from being closed and then kept.
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

OwnedFd::~OwnedFd() {
  if (fd >= 0) ::close(fd);
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
  if (this != &other) {
    if (data) ::munmap(const_cast<uint8_t*>(data), size);
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
  }
  return *this;
}

MappedBytes::~MappedBytes() {
  if (data) ::munmap(const_cast<uint8_t*>(data), size);
}

OwnedFd sealed_copy_of_file(const std::string& path, uint64_t& size) {
  size = 0;
  // A path with a NUL inside would open the shorter path before it.
  if (path.empty() || path.find('\0') != std::string::npos) return {};
  // Opened as Document opens a path: without O_NONBLOCK a FIFO would wait for its writer.
  const OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (!file || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // Without MFD_ALLOW_SEALING the F_ADD_SEALS below would fail.
  OwnedFd sealed(::memfd_create("pellura-pdfium-document", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!sealed) return {};
  // Read to the end rather than to the size first seen: the file may change while it is read.
  uint64_t copied = 0;
  if (!copy_to_end(file.fd, sealed.fd, copied)) return {};
  // On any failure the returned OwnedFd is empty, and `sealed` closes the partial copy as it goes
  // out of scope.
  if (::fcntl(sealed.fd, F_ADD_SEALS, kSeals | F_SEAL_SEAL) != 0) return {};
  size = copied;
  return sealed;
}

bool map_sealed_bytes(int fd, uint64_t declared_size, MappedBytes& out) {
  out = MappedBytes{};
  struct stat info {};
  // An empty file is refused, since mmap cannot map zero bytes.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<uint64_t>(info.st_size) != declared_size || declared_size > kMaxSealedBytes)
    return false;
  const int seals = ::fcntl(fd, F_GET_SEALS);
  // Without the shrink seal the sender could truncate the file, and a read of the mapping past the
  // new end would fault.
  if (seals < 0 || (seals & kSeals) != kSeals) return false;
  // MAP_POPULATE reads every page in at once rather than on first touch.
  void* mapped = ::mmap(nullptr, declared_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (mapped == MAP_FAILED) return false;
  out.data = static_cast<const uint8_t*>(mapped);
  out.size = declared_size;
  return true;
}

}  // namespace PelPdfium
