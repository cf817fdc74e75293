#include "pdf/open_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string_view>
#include <utility>

#include "pdf/error_messages.h"
#include "pdf/object_store.h"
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

}  // namespace

// The whole file as it is now. A mapping would share the file's pages with every program that
// writes it, and a read past a truncated end would kill the process; the copy never changes.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string* reason) {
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
  // Read to the end rather than to the size first seen: the file may change while it is read.
  constexpr size_t kReadChunk = size_t{1} << 20;
  // No huge pages for the copy: with the kernel compacting memory for them on the fault, a
  // first open of a 44 MiB file took anywhere from 0.05 to 0.19 s, where small pages took 0.05 s
  // every time.
  out.resize(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : kReadChunk);
  size_t used = 0;
  int error = 0;
  while (true) {
    if (used == out.size()) out.resize(out.size() + kReadChunk);
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  ::close(fd);
  return error == 0 || refused(reason, system_reason(error));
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
  if (!read_whole_file(utf8_path, doc->buffer, reason)) return nullptr;
  doc->data = doc->buffer.data();
  doc->data_size = doc->buffer.size();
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
