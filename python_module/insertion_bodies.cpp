#include "python_module/insertion_bodies.h"

#include <cerrno>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

#include "insert_text/insert.h"
#include "insert_text/insertion_requests.h"
#include "insert_text/rect_insertion.h"
#include "insert_text/resave_check.h"
#include "pdf/document.h"
#include "pdf/error_messages.h"
#include "pdf/page_list.h"
#include "pdfium_layer/pdfium_workers.h"

namespace py = pybind11;

namespace PelPython {
namespace {

py::bytes make_bytes(std::span<const uint8_t> data) {
  PyObject* object = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()),
                                               static_cast<Py_ssize_t>(data.size()));
  if (!object) {
    PyErr_Clear();
    throw std::runtime_error("Could not allocate bytes object!");
  }
  return py::reinterpret_steal<py::bytes>(object);
}

// Pages that can receive content: every page the reads read (a page found by the fallback scan
// alone is given a dictionary of its own).
uint64_t insertable_pages(const PyPelDocument& self) {
  return self.doc ? self.doc->page_count() : 0;
}

// Content added to an encrypted document would be written in the clear next to encrypted
// strings and streams, which readers decrypt into garbage; the call fails instead of returning
// the input or nothing as if it had worked. It is the first check: a page tree kept in encrypted
// object streams lists no page, so a page check would blame the request instead.
void check_not_encrypted(const PyPelDocument& self) {
  if (self.doc && self.doc->is_encrypted)
    throw std::runtime_error("the document is encrypted: insertion cannot write it");
}

// One page object listed twice in /Kids draws two pages: content asked for on both would be
// written into the one object in turn, the first lost; the call says so instead.
template <typename Request>
void check_pages_apart(const PyPelDocument& self, const Request& request) {
  if (!self.doc) return;
  std::vector<int32_t> pages;
  for (const auto& [page, items] : request) {
    if (!items.empty()) pages.push_back(page);
  }
  for (const auto& [index, first] : PelExtract::first_index_of_each_page(*self.doc, pages)) {
    if (first == index) continue;
    throw std::runtime_error(
        "pages " + std::to_string(first) + " and " + std::to_string(index) +
        " are the same page object (" +
        std::to_string(self.doc->page_objects[static_cast<size_t>(index)]) +
        " 0 R): insertion cannot write them apart");
  }
}

// A folder that is missing or is a file would leave only the built-in fonts, which draw other
// scripts as blanks: the call says so instead.
void check_fonts_dir(const std::string& fonts_dir) {
  if (fonts_dir.empty()) return;
  std::string reason;
  std::error_code error;
  if (fonts_dir.find('\0') != std::string::npos) {
    reason = PelExtract::system_reason(EINVAL);
  } else if (!std::filesystem::is_directory(fonts_dir, error)) {
    reason = error ? error.message() : PelExtract::system_reason(ENOTDIR);
  }
  if (!reason.empty()) {
    throw std::runtime_error("fonts_dir is not a folder: " +
                             PelExtract::file_failure(fonts_dir, reason));
  }
}

py::bytes insert_text(PyPelDocument& self, const std::string& json_str,
                      const std::string& fonts_dir, bool fit_spacing) {
  check_not_encrypted(self);
  check_fonts_dir(fonts_dir);
  const PelExtract::TextInsertRequest request = PelExtract::parse_text_insert_request(json_str);
  const std::string fault = PelExtract::text_request_fault(request, insertable_pages(self));
  if (!fault.empty()) throw std::runtime_error(fault);
  check_pages_apart(self, request);
  std::vector<uint8_t> result;
  bool written_whole = false;
  {
    py::gil_scoped_release release;
    result = fit_spacing ? PelExtract::insert_text_to_pages_fit_spacing(
                               self.doc.get(), request, fonts_dir, {}, 0, &written_whole)
                         : PelExtract::insert_text_to_pages(self.doc.get(), request, fonts_dir,
                                                            {}, 0, &written_whole);
  }
  // Only a request that asks for nothing gives the document back as it is; any other empty
  // result is a failure, never the input passed off as done.
  if (request.empty()) return make_bytes(self.bytes());
  if (result.empty()) {
    throw std::runtime_error(std::string(fit_spacing ? "insert_text_to_pages_fit_spacing_json"
                                                     : "insert_text_to_pages_json") +
                             " failed: the update could not be written");
  }
  // The document written anew is complete already.
  if (written_whole) return make_bytes(result);
  {
    // A damaged document's update is re-saved by pdfium; the update stands when pdfium cannot
    // re-save it, and when the re-save changed a page (pdfium's repair of a damaged file can drop
    // a page's content or bring back a freed one), or when its worker did not finish it.
    py::gil_scoped_release release;
    PelExtract::keep_sound_resave(
        result, [](std::span<const uint8_t> bytes, std::vector<uint8_t>& saved) {
          return PelPdfium::resave_in_worker(bytes, saved).end == PelPdfium::CallEnd::kDone;
        });
  }
  return make_bytes(result);
}

}  // namespace

py::bytes document_insert_text_to_pages_json(PyPelDocument& self, const std::string& json_str,
                                             const std::string& fonts_dir) {
  return insert_text(self, json_str, fonts_dir, false);
}

py::bytes document_insert_text_to_pages_fit_spacing_json(PyPelDocument& self,
                                                         const std::string& json_str,
                                                         const std::string& fonts_dir) {
  return insert_text(self, json_str, fonts_dir, true);
}

py::bytes document_insert_rects_to_pages_json(PyPelDocument& self, const std::string& json_str) {
  check_not_encrypted(self);
  const PelExtract::RectInsertRequest request = PelExtract::parse_rect_insert_request(json_str);
  const std::string fault = PelExtract::rect_request_fault(request, insertable_pages(self));
  if (!fault.empty()) throw std::runtime_error(fault);
  check_pages_apart(self, request);
  std::vector<uint8_t> result;
  {
    py::gil_scoped_release release;
    result = PelExtract::insert_rects_to_pages(*self.doc, request, {});
  }
  // The update always holds the save and restore streams: nothing written means the file gave
  // the update nothing to append to.
  if (result.empty()) {
    throw std::runtime_error("insert_rects_to_pages_json failed: the update could not be written");
  }
  return make_bytes(result);
}

}  // namespace PelPython
