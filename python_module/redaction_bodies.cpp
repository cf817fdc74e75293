#include "python_module/redaction_bodies.h"

#include <Python.h>

#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "pdf/document.h"
#include "pdf/error_messages.h"
#include "pdf/page_list.h"
#include "python_module/page_display_matrix.h"
#include "redact/redaction_drivers.h"
#include "redact/redaction_save.h"

namespace PelPython {
namespace py = pybind11;

namespace {

constexpr const char* kBytesSaveFailed = "save_multiple_pages_content_incremental_to_bytes failed";
constexpr const char* kFileSaveFailed = "save_multiple_pages_content_incremental failed";

PelExtract::PelMatrix display_matrix_of(const PelExtract::PelPageBox& box) {
  return page_display_matrix(box);
}

// One job per page object: pages that are one object listed twice in /Kids are redacted as one,
// with the rectangles of both, since the one new content stream draws on both pages (written
// in turn, the second would bring back what the first removed).
std::vector<PelExtract::RedactJob> jobs_of(const PelExtract::PelPdfDocument& document,
                                           const PageRectsMap& page_rects_map) {
  std::vector<int32_t> pages;
  for (const auto& [page, rects] : page_rects_map) pages.push_back(page);
  const std::map<int32_t, int32_t> first = PelExtract::first_index_of_each_page(document, pages);
  std::map<int32_t, std::vector<RedactRect>> merged;
  for (const auto& [page, rects] : page_rects_map) {
    std::vector<RedactRect>& into = merged[first.at(page)];
    into.insert(into.end(), rects.begin(), rects.end());
  }
  std::vector<PelExtract::RedactJob> jobs;
  jobs.reserve(merged.size());
  for (auto& [page, rects] : merged) jobs.push_back({page, std::move(rects)});
  return jobs;
}

// A NaN or infinite corner would make every glyph of the page meet the rectangle (or none).
void check_rects_finite(int32_t page, const std::vector<RedactRect>& rects) {
  for (size_t i = 0; i < rects.size(); ++i)
    for (float value : rects[i])
      if (!std::isfinite(value))
        throw std::runtime_error("rect values must be finite numbers: page " +
                                 std::to_string(page) + ", rectangle " + std::to_string(i));
}

// The method's fixed save message, and why the file could not be written when that is known.
std::runtime_error save_failure(const char* save_failed, const std::string& output_pdf,
                                const std::string& reason) {
  if (reason.empty()) return std::runtime_error(save_failed);
  return std::runtime_error(std::string(save_failed) + ": cannot write " +
                            PelExtract::file_failure(output_pdf, reason));
}

// The new file could not be written for an encrypted document: its strings and streams would
// have to be encrypted again.
void check_not_encrypted(const PelExtract::PelPdfDocument& document) {
  if (document.is_encrypted)
    throw std::runtime_error("the document is encrypted: redaction cannot rewrite it");
}

// Everything the request asks for must be there before any work: nothing is written otherwise.
void check_request(const std::shared_ptr<PelExtract::PelPdfDocument>& document,
                   const PageRectsMap& page_rects_map, const char* save_failed) {
  if (!document) throw std::runtime_error(std::string(save_failed) + ": the document is closed");
  // An encrypted file may hide its whole page tree in encrypted object streams: page numbers
  // mean nothing there, so this answer comes before every other.
  check_not_encrypted(*document);
  if (page_rects_map.empty())
    throw std::runtime_error(std::string(save_failed) + ": no page to redact was given");
  const uint64_t pages = document->page_count();
  for (const auto& [page, rects] : page_rects_map) {
    if (page < 0 || static_cast<uint64_t>(page) >= pages)
      throw std::runtime_error(PelExtract::page_out_of_range("page_index", page, pages));
    check_rects_finite(page, rects);
  }
  if (document->page_objects.empty())
    throw std::runtime_error(std::string(save_failed) +
                             ": the document has no page tree to write the pages into");
}

// A page that could not be redacted whole is not redacted at all: saving would leave text that
// the caller believes removed (undecodable content, or content beyond the reading limits).
void raise_if_unredactable(const PelExtract::PelRedactedContents& contents) {
  if (contents.undecodable_page >= 0)
    throw std::runtime_error("Cannot decode content of page " +
                             std::to_string(contents.undecodable_page));
  if (contents.limit_page >= 0)
    throw std::runtime_error("Cannot redact page " + std::to_string(contents.limit_page) +
                             ": its content goes beyond the limits of the content reader");
}

// Redacts the pages on workers and saves the result with `save`, all without the interpreter
// lock; raises when a page could not be redacted whole (MemoryError when memory ran out on a
// worker). False when redacting or saving failed.
template <typename Save>
bool redact_and_save(PyPelDocument& self, const PageRectsMap& page_rects_map,
                     const char* save_failed, Save save) {
  const std::shared_ptr<PelExtract::PelPdfDocument> document = self.doc;
  check_request(document, page_rects_map, save_failed);
  const std::vector<PelExtract::RedactJob> jobs = jobs_of(*document, page_rects_map);
  bool saved = false;
  std::unique_ptr<PelExtract::PelRedactedContents> contents;
  {
    py::gil_scoped_release release;
    contents = std::make_unique<PelExtract::PelRedactedContents>(
        PelExtract::redact_pages_contents(document, jobs, display_matrix_of));
    if (!contents->failed && contents->undecodable_page < 0 && contents->limit_page < 0)
      saved = save(*document, contents->pages);
  }
  if (contents->out_of_memory) throw std::bad_alloc();
  raise_if_unredactable(*contents);
  return saved;
}

void set_count(PyObject* dict, const char* key, Py_ssize_t value) {
  PyObject* name = PyUnicode_FromString(key);
  if (name == nullptr) {
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    throw std::runtime_error("Could not allocate string object!");
  }
  PyObject* number = PyLong_FromSsize_t(value);
  if (number == nullptr) {
    Py_DECREF(name);
    throw py::error_already_set();
  }
  const int status = PyDict_SetItem(dict, name, number);
  Py_DECREF(name);
  Py_DECREF(number);
  if (status != 0) throw py::error_already_set();
}

py::dict new_dict() {
  PyObject* dict = PyDict_New();
  if (dict == nullptr) throw std::runtime_error("Could not allocate dict object!");
  return py::reinterpret_steal<py::dict>(dict);
}

}  // namespace

py::bytes redact_pages_bytes(PyPelDocument& self, const PageRectsMap& page_rects_map,
                             float /*min_overlap_ratio*/) {
  std::vector<uint8_t> saved;
  const bool done = redact_and_save(
      self, page_rects_map, kBytesSaveFailed,
      [&saved](PelExtract::PelPdfDocument& document, const PelExtract::PelRedactedPages& pages) {
        saved = PelExtract::save_redacted_pages(document, pages);
        return !saved.empty();
      });
  if (!done) throw std::runtime_error(kBytesSaveFailed);
  PyObject* bytes = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(saved.data()),
                                              static_cast<Py_ssize_t>(saved.size()));
  if (bytes == nullptr) throw std::runtime_error("Could not allocate bytes object!");
  return py::reinterpret_steal<py::bytes>(bytes);
}

py::dict redact_pages(PyPelDocument& self, const std::string& output_pdf,
                      const PageRectsMap& page_rects_map, float /*min_overlap_ratio*/) {
  std::string reason;
  const bool done = redact_and_save(
      self, page_rects_map, kFileSaveFailed,
      [&output_pdf, &reason](PelExtract::PelPdfDocument& document,
                             const PelExtract::PelRedactedPages& pages) {
        return PelExtract::save_redacted_pages_to_file(document, pages, output_pdf, &reason);
      });
  if (!done) throw save_failure(kFileSaveFailed, output_pdf, reason);
  return new_dict();
}

py::dict redact_rects(PyPelDocument& self, const std::string& output_pdf, int32_t page_index,
                      const std::vector<RedactRect>& rects, float /*min_overlap_ratio*/) {
  if (self.doc) check_not_encrypted(*self.doc);
  if (!self.doc || page_index < 0 || static_cast<uint64_t>(page_index) >= self.doc->page_count())
    throw std::runtime_error("page_index out of range");
  check_rects_finite(page_index, rects);
  const PelExtract::PelRedactedContents contents =
      PelExtract::redact_single_page(*self.doc, page_index, rects, display_matrix_of);
  raise_if_unredactable(contents);
  std::string reason;
  if (!PelExtract::save_redacted_pages_to_file(*self.doc, contents.pages, output_pdf, &reason))
    throw save_failure(kFileSaveFailed, output_pdf, reason);
  py::dict result = new_dict();
  const auto count = static_cast<Py_ssize_t>(rects.size());
  set_count(result.ptr(), "scanned_objects", count);
  set_count(result.ptr(), "removed_text_objects", count);
  set_count(result.ptr(), "removed_annotations", 0);
  return result;
}

}  // namespace PelPython
