#include "pdf/open_document.h"

#include <sys/stat.h>

#include <fstream>
#include <utility>

namespace PelExtract {

namespace {

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
  // Directories open as streams but report meaningless sizes.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  if (length < 0) return false;
  in.seekg(0, std::ios::beg);
  out.resize(static_cast<size_t>(length));
  if (length > 0 && !in.read(reinterpret_cast<char*>(out.data()), length)) return false;
  return true;
}

void finish_opening(PelPdfDocument& doc) {
  doc.load_xref();
  doc.discover_catalog();
  if (doc.root_object > 0) doc.load_page_list();
  if (doc.page_objects.empty()) doc.discover_fallback_pages();
}

}  // namespace

std::shared_ptr<PelPdfDocument> PelPdfDocument::open_from_file(const std::string& utf8_path) {
  auto doc = std::make_shared<PelPdfDocument>();
  PelMappedFile mapping;
  mapping.open(utf8_path);
  doc->file = std::move(mapping);
  if (doc->file.view != nullptr && doc->file.size != 0) {
    doc->data = doc->file.view;
    doc->data_size = doc->file.size;
  } else {
    if (!read_whole_file(utf8_path, doc->buffer)) return nullptr;
    doc->data = doc->buffer.data();
    doc->data_size = doc->buffer.size();
  }
  finish_opening(*doc);
  return doc;
}

std::shared_ptr<PelPdfDocument> PelPdfDocument::open_from_bytes(std::vector<uint8_t> bytes) {
  auto doc = std::make_shared<PelPdfDocument>();
  doc->buffer = std::move(bytes);
  doc->data = doc->buffer.data();
  doc->data_size = doc->buffer.size();
  finish_opening(*doc);
  return doc;
}

}  // namespace PelExtract
