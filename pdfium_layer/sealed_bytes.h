// A document's bytes handed to a worker as a file descriptor rather than through its socket: the
// module copies the file once into a shared memory file and seals it (no one, the worker
// included, can change, shrink or grow it after), the descriptor goes with the request, and the
// worker maps it read-only. The sealed file is also what a replay hands to the next worker: the
// document stays as it was loaded whatever becomes of the file at its path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace PelPdfium {

// An open file descriptor, closed with its holder.
struct OwnedFd {
  int fd = -1;

  OwnedFd() = default;
  explicit OwnedFd(int opened) : fd(opened) {}
  OwnedFd(OwnedFd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd();
  explicit operator bool() const { return fd >= 0; }
};

// A read-only mapping of a sealed file, unmapped with its holder.
struct MappedBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;

  MappedBytes() = default;
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes();
  std::span<const uint8_t> view() const { return {data, size}; }
};

// The largest sealed document a worker maps: what a frame may carry.
inline constexpr uint64_t kMaxSealedBytes = uint64_t{0xFFFFFFFF} - 16;

// The module's side: the regular file at `path`, read to its end without waiting on a FIFO or a
// device, copied into a sealed shared memory file; `size` receives its size. An invalid OwnedFd
// when the path cannot be opened, names no regular file, or cannot be copied so: the caller then
// reads it the ordinary way, which fails with the reason or hands its bytes over in the request.
OwnedFd sealed_copy_of_file(const std::string& path, uint64_t& size);

// The worker's side: maps `fd`, received with a request that says it holds `declared_size` bytes.
// The descriptor is untrusted: it must be a regular file of exactly that size, no larger than
// kMaxSealedBytes and not empty, sealed against writing, shrinking and growing (so that no read
// of the mapping can fault). False, mapping nothing, otherwise.
bool map_sealed_bytes(int fd, uint64_t declared_size, MappedBytes& out);

}  // namespace PelPdfium
