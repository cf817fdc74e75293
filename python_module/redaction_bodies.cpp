#include "python_module/redaction_bodies.h"

#include <Python.h>

#include <memory>
#include <stdexcept>

#include "pdf/document.h"
#include "pdf/document_rewrite.h"
#include "python_module/page_display_matrix.h"
#include "redact/redaction_drivers.h"

namespace PelPython {
namespace py = pybind11;

namespace {

constexpr const char* kBytesSaveFailed = "save_multiple_pages_content_incremental_to_bytes failed";
constexpr const char* kFileSaveFailed = "save_multiple_pages_content_incremental failed";

PelExtract::PelMatrix display_matrix_of(const PelExtract::PelPageBox& box) {
  return page_display_matrix(box);
}

std::vector<PelExtract::RedactJob> jobs_of(const PageRectsMap& page_rects_map) {
  std::vector<PelExtract::RedactJob> jobs;
  jobs.reserve(page_rects_map.size());
  for (const auto& [page, rects] : page_rects_map) jobs.push_back({page, rects});
  return jobs;
}

// Redacts the jobs' pages on workers without the interpreter lock; null when a page could not be
// redacted.
std::unique_ptr<PelExtract::PelRedactedContents> redact_jobs(
    const std::shared_ptr<PelExtract::PelPdfDocument>& document,
    const std::vector<PelExtract::RedactJob>& jobs) {
  auto result = std::make_unique<PelExtract::PelRedactedContents>(
      PelExtract::redact_pages_contents(document, jobs, display_matrix_of));
  if (result->failed) result.reset();
  return result;
}

// A page whose content could not be decoded is not redacted at all: saving the filter's result
// would replace its drawing by nothing while the caller believes it redacted.
void raise_if_undecodable(int32_t undecodable_page) {
  if (undecodable_page >= 0)
    throw std::runtime_error("Cannot decode content of page " + std::to_string(undecodable_page));
}

// Redacts the pages on workers and saves the result with `save`, all without the interpreter
// lock; raises when a page could not be decoded. False when redacting or saving failed.
template <typename Save>
bool redact_and_save(PyPelDocument& self, const PageRectsMap& page_rects_map, Save save) {
  const std::vector<PelExtract::RedactJob> jobs = jobs_of(page_rects_map);
  const std::shared_ptr<PelExtract::PelPdfDocument> document = self.doc;
  bool saved = false;
  int32_t undecodable_page = -1;
  {
    py::gil_scoped_release release;
    if (document) {
      auto contents = redact_jobs(document, jobs);
      if (contents) undecodable_page = contents->undecodable_page;
      if (contents && undecodable_page < 0) saved = save(*document, *contents);
    }
  }
  raise_if_undecodable(undecodable_page);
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
      self, page_rects_map,
      [&saved](PelExtract::PelPdfDocument& document, const PelExtract::PelRedactedContents& contents) {
        saved = PelExtract::save_pages_content_rewritten(document, contents.page_contents,
                                                         contents.object_contents);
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
  const bool done = redact_and_save(
      self, page_rects_map,
      [&output_pdf](PelExtract::PelPdfDocument& document,
                    const PelExtract::PelRedactedContents& contents) {
        return PelExtract::save_pages_content_rewritten_to_file(
            document, contents.page_contents, output_pdf, contents.object_contents);
      });
  if (!done) throw std::runtime_error(kFileSaveFailed);
  return new_dict();
}

py::dict redact_rects(PyPelDocument& self, const std::string& output_pdf, int32_t page_index,
                      const std::vector<RedactRect>& rects, float /*min_overlap_ratio*/) {
  if (!self.doc || page_index < 0 || static_cast<uint64_t>(page_index) >= self.doc->page_count())
    throw std::runtime_error("page_index out of range");
  const PelExtract::PelRedactedContents contents =
      PelExtract::redact_single_page(*self.doc, page_index, rects, display_matrix_of);
  raise_if_undecodable(contents.undecodable_page);
  if (!PelExtract::save_pages_content_rewritten_to_file(*self.doc, contents.page_contents,
                                                        output_pdf, contents.object_contents))
    throw std::runtime_error(kFileSaveFailed);
  py::dict result = new_dict();
  const auto count = static_cast<Py_ssize_t>(rects.size());
  set_count(result.ptr(), "scanned_objects", count);
  set_count(result.ptr(), "removed_text_objects", count);
  set_count(result.ptr(), "removed_annotations", 0);
  return result;
}

}  // namespace PelPython
