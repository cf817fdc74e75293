#include "pdf/open_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "pdf/error_messages.h"
#include "pdf/object_store.h"
#include "pdf/parallel_jobs.h"
#include "pdf/shared_record.h"
#include "pdf/xref_recovery.h"

namespace PelExtract {

namespace {

// What a path names instead of a regular file, for the message that refuses it.
const char* not_regular_file_reason(mode_t mode) {
  if (S_ISDIR(mode)) return "Is a directory";
  if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
  if (S_ISSOCK(mode)) return "not a regular file (a socket)";
  return "not a regular file";
}

bool refused(std::string* reason, std::string text) {
  if (reason) *reason = std::move(text);
  return false;
}

// A regular file opened for reading, or false with the reason it is refused.
bool open_regular_file(const std::string& path, int* fd_out, off_t* size, std::string* reason) {
  if (path.empty()) return refused(reason, system_reason(ENOENT));
  // The system would open the file named by the text before a NUL.
  if (path.find('\0') != std::string::npos) return refused(reason, system_reason(EINVAL));
  // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return refused(reason, system_reason(errno));
  struct stat info {};
  // Only a regular file has an end: a device such as /dev/zero reads forever, a FIFO or socket
  // waits for its writer; directories read nothing meaningful.
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return refused(reason, system_reason(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return refused(reason, not_regular_file_reason(info.st_mode));
  }
  *fd_out = fd;
  *size = info.st_size;
  return true;
}

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Bytes read into `to` from `offset` on, up to `count`: fewer at the file's end, and fewer with
// `error` set when the system refuses.
size_t read_at(int fd, uint8_t* to, size_t count, size_t offset, int* error) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, to + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *error = errno;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

constexpr size_t kReadChunk = size_t{1} << 20;

// The kernel makes each page of a fresh copy on its first write, which here costs about as much
// as the read itself; a large file is read by several threads, each making its own part's pages.
constexpr size_t kPartOfParallelRead = size_t{8} << 20;
constexpr size_t kParallelReaders = 4;

// The first `size` bytes of the file, read in parts at once; the bytes read before the first part
// that came up short (the file shrank) or failed, `error` set for a failure.
size_t read_in_parts(int fd, uint8_t* to, size_t size, int* error) {
  const size_t parts = (size + kPartOfParallelRead - 1) / kPartOfParallelRead;
  std::vector<size_t> got(parts, 0);
  std::vector<int> errors(parts, 0);
  run_parallel_jobs(parts, std::min(kParallelReaders, usable_cpus_or(1)), [&](size_t part) {
    const size_t from = part * kPartOfParallelRead;
    const size_t count = std::min(kPartOfParallelRead, size - from);
    got[part] = read_at(fd, to + from, count, from, &errors[part]);
  });
  size_t used = 0;
  for (size_t part = 0; part < parts; ++part) {
    used += got[part];
    if (errors[part] != 0) *error = errors[part];
    const size_t asked = std::min(kPartOfParallelRead, size - part * kPartOfParallelRead);
    if (errors[part] != 0 || got[part] < asked) break;
  }
  return used;
}

// Reads the open file to its end into `out`, which `grow(out, at_least)` enlarges.
template <typename Bytes, typename Grow>
bool read_to_end(int fd, off_t size_seen, Bytes& out, size_t* used_out, Grow grow,
                 std::string* reason) {
  // Read to the end rather than to the size first seen: the file may change while it is read.
  const size_t expected = size_seen > 0 ? static_cast<size_t>(size_seen) : 0;
  grow(out, expected > 0 ? expected + 1 : kReadChunk);
  int error = 0;
  size_t used = 0;
  if (expected >= 2 * kPartOfParallelRead) used = read_in_parts(fd, out.data(), expected, &error);
  while (error == 0) {
    if (used == out.size()) grow(out, out.size() + kReadChunk);
    const size_t n = read_at(fd, out.data() + used, out.size() - used, used, &error);
    used += n;
    if (n < out.size() - (used - n)) break;  // the end, or a failure
  }
  *used_out = used;
  return error == 0 || refused(reason, system_reason(error));
}

}  // namespace

// The whole file as it is now. A mapping would share the file's pages with every program that
// writes it, and a read past a truncated end would kill the process; the copy never changes.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string* reason) {
  FileDescriptor file;
  off_t size = 0;
  if (!open_regular_file(path, &file.fd, &size, reason)) return false;
  size_t used = 0;
  const bool read = read_to_end(
      file.fd, size, out, &used, [](std::vector<uint8_t>& v, size_t n) { v.resize(n); }, reason);
  out.resize(read ? used : 0);
  return read;
}

bool read_whole_file(const std::string& path, PelFileBytes& out, std::string* reason) {
  FileDescriptor file;
  off_t size = 0;
  if (!open_regular_file(path, &file.fd, &size, reason)) return false;
  size_t used = 0;
  // Left unfilled until read: zeroing it first would touch every page once more.
  const auto grow = [](PelFileBytes& bytes, size_t n) {
    std::unique_ptr<uint8_t[]> larger(new uint8_t[n]);
    if (bytes.count > 0) std::memcpy(larger.get(), bytes.bytes.get(), bytes.count);
    bytes.bytes = std::move(larger);
    bytes.count = n;
  };
  const bool read = read_to_end(file.fd, size, out, &used, grow, reason);
  out.count = read ? used : 0;
  if (!read) out.bytes.reset();
  return read;
}

namespace {

// How many entries ahead a header is asked for from memory.
constexpr size_t kHeadersAskedAhead = 16;

// Every entry is checked, not only those the page tree reaches: an object found only later (a
// form, a font) at another object's header would be missing to this reader while pdfium, which
// rebuilds such a table, draws it, and the two would measure different pages.
bool some_offset_leads_elsewhere(const PelPdfDocument& doc) {
  const std::string_view image = doc.bytes();
  // The headers lie all over a large file: each is asked for from memory a few entries ahead,
  // which more than halved the time this took on 200,000 objects.
  auto ahead = doc.xref_offsets.begin();
  for (size_t k = 0; k < kHeadersAskedAhead && ahead != doc.xref_offsets.end(); ++k) ++ahead;
  for (const auto& [number, offset] : doc.xref_offsets) {
    if (ahead != doc.xref_offsets.end()) {
      doc.prefetch(ahead->second);
      ++ahead;
    }
    int32_t found = 0;
    if (!object_header_at(image, offset, &found) || found != number) return true;
  }
  return false;
}

bool catalog_loads(PelPdfDocument& doc) {
  return doc.root_object > 0 && !doc.load_object(doc.root_object).dict_text.empty();
}

void finish_opening(PelPdfDocument& doc) {
  doc.load_xref();
  if (!doc.offsets_from_scan && some_offset_leads_elsewhere(doc)) doc.offsets_mismatched = true;
  doc.discover_catalog();
  if (doc.root_object > 0) doc.load_page_list();
  // Damaged offsets lose pages silently unless the file's own object headers correct them.
  if (!doc.offsets_from_scan && (doc.offsets_mismatched || doc.page_tree_unresolved)) {
    doc.repair_xref();
    doc.discover_catalog();
    if (doc.root_object > 0) doc.load_page_list();
  }
  if (doc.cross_reference_rebuilt() && !catalog_loads(doc)) {
    // No trailer of a damaged file names a catalog that is there: the file's own tells.
    const int32_t catalog = find_catalog_object(doc);
    if (catalog > 0) {
      doc.root_object = catalog;
      doc.load_page_list();
    }
  }
  if (doc.page_objects.empty()) doc.recover_page_objects();
  if (doc.page_objects.empty()) doc.discover_fallback_pages();
  doc.mark_page_objects();
  // Page dictionaries read while opening may have been kept before they were known as pages.
  for (const int32_t page : doc.page_objects) {
    if (doc.is_page_object(page)) doc.object_cache.erase(page);
  }
}

}  // namespace

std::shared_ptr<PelPdfDocument> PelPdfDocument::open_from_file(const std::string& utf8_path,
                                                               std::string* reason) {
  auto doc = make_shared_record<PelPdfDocument>();
  if (!read_whole_file(utf8_path, doc->file_bytes, reason)) return nullptr;
  doc->data = doc->file_bytes.data();
  doc->data_size = doc->file_bytes.size();
  finish_opening(*doc);
  return doc;
}

std::shared_ptr<PelPdfDocument> PelPdfDocument::open_from_bytes(std::vector<uint8_t> bytes) {
  auto doc = make_shared_record<PelPdfDocument>();
  doc->buffer = std::move(bytes);
  doc->data = doc->buffer.data();
  doc->data_size = doc->buffer.size();
  finish_opening(*doc);
  return doc;
}

std::shared_ptr<PelPdfDocument> PelPdfDocument::open_borrowed_bytes(
    std::span<const uint8_t> bytes) {
  auto doc = make_shared_record<PelPdfDocument>();
  doc->data = bytes.data();
  doc->data_size = bytes.size();
  finish_opening(*doc);
  return doc;
}

}  // namespace PelExtract
