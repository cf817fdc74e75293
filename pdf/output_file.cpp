#include "pdf/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "pdf/error_messages.h"

namespace PelExtract {

namespace {

constexpr int kTemporaryNameAttempts = 100;

// The failure `result`, with the system's text for `error` (by default what the last system call
// gave) when the caller asks for it.
PelOutputFileResult failed(PelOutputFileResult result, std::string* reason, int error = errno) {
  if (reason) *reason = system_reason(error);
  return result;
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // nothing written, and no reason given
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

// The file a path names, through symbolic links, so that the link's target is written rather
// than the link replaced.
std::string resolved_target(const std::string& path) {
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return path;
  return resolved;
}

PelOutputFileResult write_in_place(const std::string& path, const struct stat& existing,
                                   std::span<const uint8_t> bytes, std::string* reason) {
  // A FIFO without a reader would block the open for ever.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(PelOutputFileResult::cannot_open, reason);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool ok = write_all(fd, bytes);
  if (ok && S_ISREG(existing.st_mode)) {
    ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
  }
  if (!ok) {
    const int error = errno;
    ::close(fd);
    return failed(PelOutputFileResult::write_failed, reason, error);
  }
  if (::close(fd) != 0) return failed(PelOutputFileResult::write_failed, reason);
  return PelOutputFileResult::written;
}

PelOutputFileResult replace_through_temporary(const std::string& path, const struct stat* existing,
                                              std::span<const uint8_t> bytes,
                                              std::string* reason) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string prefix = (slash == std::string::npos ? "./" : folder) + "." + base +
                             ".pellura-" + std::to_string(::getpid()) + "-";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temporary = prefix + std::to_string(counter++) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failed(PelOutputFileResult::cannot_open, reason);
  // A file being replaced keeps its permissions.
  if (existing != nullptr) ::fchmod(fd, existing->st_mode & 07777);
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) return PelOutputFileResult::written;
  ::unlink(temporary.c_str());
  return failed(PelOutputFileResult::write_failed, reason, error);
}

}  // namespace

PelOutputFileResult write_output_file(const std::string& path, std::span<const uint8_t> bytes,
                                      std::string* reason) {
  // The reasons the system gives for such paths.
  if (path.empty()) return failed(PelOutputFileResult::cannot_open, reason, ENOENT);
  if (path.find('\0') != std::string::npos)
    return failed(PelOutputFileResult::cannot_open, reason, EINVAL);
  const std::string target = resolved_target(path);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0) {
    return replace_through_temporary(target, nullptr, bytes, reason);
  }
  if (S_ISDIR(existing.st_mode)) return failed(PelOutputFileResult::cannot_open, reason, EISDIR);
  // Renaming over anything else would turn a device or FIFO into a regular file, or split a
  // hard link from its other names.
  if (S_ISREG(existing.st_mode) && existing.st_nlink == 1) {
    return replace_through_temporary(target, &existing, bytes, reason);
  }
  return write_in_place(target, existing, bytes, reason);
}

}  // namespace PelExtract
