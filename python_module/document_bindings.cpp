/*
 * Builds the Python Document class: opening a record from bytes or a path, small accessors over
 * the parsed document, and the registration that maps each Python method onto the read, redaction,
 * insertion and render functions. Whole-document reads gather every page's text with the
 * interpreter lock released, then py_str_from_page_texts writes those texts straight into one
 * preallocated Python string, splitting the copy over the worker pool by the buffers the texts
 * live in. The record's pattern-scan flags are read and set under its mutex, so calls running
 * without the interpreter lock can share them. Clearing the page cache and destroying a record
 * both tell pdfium's workers to forget the record's worker id.
 */
#include "python_module/document_bindings.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pdf/error_messages.h"
#include "python_module/docstrings.h"
#include "python_module/document_reads.h"
#include "python_module/drawings_list.h"
#include "python_module/insertion_bodies.h"
#include "python_module/page_cache.h"
#include "python_module/redaction_bodies.h"
#include "python_module/render_page_body.h"
#include "python_module/utf8_text.h"
#include "python_module/whole_document_reads.h"
#include "python_module/worker_pool.h"

namespace py = pybind11;

namespace PelPython {

namespace {

// The copy of a whole-document read's texts takes a worker for this many bytes: starting a thread
// costs about as much as copying them, and most documents' texts are copied on the calling thread
// alone.
constexpr std::size_t kCopyBytesPerWorker = std::size_t{4} << 20;

// The Python string of a whole-document read, filled from the page texts by the worker pool (the
// string is nobody else's yet, so it is written without the interpreter lock): no joined buffer
// and no decoding of the whole. Texts that are not well-formed UTF-8 take the usual road through
// one buffer instead, which raises the interpreter's decoding error.
py::object py_str_from_page_texts(PelPageTexts& texts) {
  if (!texts.utf8) return py::cast(joined_page_texts(texts));
  const std::size_t count = texts.pages.size();
  // Where each page's separator (none before the first) and text start, in code points; the
  // opening, separating and closing texts are ASCII.
  std::vector<std::size_t> starts(count);
  // Worked example with an opening, a separator and a closing of one character each, and pages of
  // 3 and 5 code points: starts becomes {1, 4} and total becomes 11, so page 1's separator sits at
  // 4 and its text at 5.
  std::size_t total = texts.open.size();
  for (std::size_t i = 0; i < count; ++i) {
    starts[i] = total;
    total += (i > 0 ? texts.separator.size() : 0) + texts.code_points[i];
  }
  total += texts.close.size();
  // PyUnicode_New takes a Py_ssize_t length, so a larger total is refused here; pybind11 raises
  // std::length_error as ValueError.
  if (total > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::length_error("text too long");
  // The string's storage width follows from the largest code point: up to 127 gives one-byte
  // ASCII, up to 255 one byte, up to 65535 two bytes, otherwise four. The floor of 127 covers
  // empty pages, whose largest may be 0, since the ASCII framing is written anyway.
  PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(total), std::max<Py_UCS4>(texts.largest, 127));
  if (str == nullptr) throw py::error_already_set();
  // The new reference is owned from here on, so an exception thrown further down frees the string.
  py::object result = py::reinterpret_steal<py::object>(str);
  const int kind = PyUnicode_KIND(str);
  void* data = PyUnicode_DATA(str);
  // PyUnicode_WRITE branches on kind, so the same ASCII writer serves strings of every width.
  auto write_ascii = [&](std::size_t at, std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) PyUnicode_WRITE(kind, data, at + k, static_cast<Py_UCS4>(text[k]));
  };
  write_ascii(0, texts.open);
  // The closing text takes the last close.size() code points, after every page.
  write_ascii(total - texts.close.size(), texts.close);
  // The pages are copied buffer by buffer, each buffer let go once its pages are in: the texts and
  // the string are held together only for the few buffers being copied at any time.
  std::vector<std::vector<std::size_t>> pages_of_buffer(texts.buffers.size());
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    pages_of_buffer[texts.buffer_of_page[i]].push_back(i);
    bytes += texts.pages[i].size();
  }
  // One worker per full 4 MiB of page text, plus one, capped to fit int32: 10 MiB gives 3 workers,
  // and under 4 MiB gives 1.
  const auto copy_workers = static_cast<std::int32_t>(
      std::min<std::size_t>(bytes / kCopyBytesPerWorker + 1, std::numeric_limits<std::int32_t>::max()));
  {
    // The lock is taken back when release goes out of scope, also when a worker's exception leaves
    // this block.
    py::gil_scoped_release release;
    auto copy_page = [&](std::size_t i) {
      std::size_t at = starts[i];
      // Every page but the first is preceded by the separator at starts[i]; its text follows right
      // after.
      if (i > 0) {
        write_ascii(at, texts.separator);
        at += texts.separator.size();
      }
      const std::string_view text = texts.pages[i];
      // A page whose code point count equals its byte count holds only one-byte UTF-8 sequences,
      // that is ASCII, so its bytes go in unchanged; any other page is decoded into units of the
      // string's width.
      if (kind == PyUnicode_1BYTE_KIND && texts.code_points[i] == text.size()) {
        std::memcpy(static_cast<char*>(data) + at, text.data(), text.size());  // ASCII
      } else if (kind == PyUnicode_1BYTE_KIND) {
        store_utf8_code_points(text, static_cast<Py_UCS1*>(data) + at);
      } else if (kind == PyUnicode_2BYTE_KIND) {
        store_utf8_code_points(text, static_cast<Py_UCS2*>(data) + at);
      } else {
        store_utf8_code_points(text, static_cast<Py_UCS4*>(data) + at);
      }
    };
    run_page_workers(static_cast<std::int32_t>(pages_of_buffer.size()), [&](std::int32_t buffer) {
      const auto b = static_cast<std::size_t>(buffer);
      for (const std::size_t i : pages_of_buffer[b]) copy_page(i);
      // Swapping with an empty string frees the buffer's memory at once, which clear() would not
      // do, so peak memory holds only the buffers still being copied.
      std::string().swap(texts.buffers[b].text);
    }, copy_workers);
    // texts is left emptied for the caller; only the returned string holds the result.
    texts.pages.clear();
    texts.buffers.clear();
  }
  return result;
}

}  // namespace

// The span views the parsed document's own bytes and stays valid only while doc is held.
std::span<const uint8_t> PyPelDocument::bytes() const {
  return {doc->data, static_cast<size_t>(doc->data_size)};
}

int64_t PyPelDocument::page_count() const { return static_cast<int64_t>(doc->page_count()); }

bool PyPelDocument::is_encrypted() const { return doc->is_encrypted; }

// A page counts as known only after remember_selects_no_pattern marked it; until the first mark
// the vector is empty and every page answers false.
bool PyPelDocument::known_to_select_no_pattern(int32_t page_index) const {
  std::lock_guard lock(pattern_scans);
  return page_index >= 0 && std::cmp_less(page_index, selects_no_pattern.size()) &&
         selects_no_pattern[static_cast<size_t>(page_index)];
}

void PyPelDocument::remember_selects_no_pattern(int32_t page_index) const {
  // Indices outside the document are ignored rather than raising.
  if (page_index < 0 || page_index >= page_count()) return;
  std::lock_guard lock(pattern_scans);
  // The flags are sized to the page count on the first mark.
  if (selects_no_pattern.empty()) selects_no_pattern.resize(static_cast<size_t>(page_count()));
  selects_no_pattern[static_cast<size_t>(page_index)] = true;
}

PyPelDocument::~PyPelDocument() { PelPdfium::forget_worker_document(worker_id); }

void PyPelDocument::clear_page_cache() {
  release_page_caches(*doc);
  PelPdfium::forget_worker_document(worker_id);
}

// The Python bytes are copied into a vector while the lock is held; the parse then runs without
// the lock and reads only that copy.
std::unique_ptr<PyPelDocument> make_document_from_bytes(const py::bytes& bytes) {
  auto record = std::make_unique<PyPelDocument>();
  record->path = "<memory>";
  char* buffer = nullptr;
  Py_ssize_t length = 0;
  if (PyBytes_AsStringAndSize(bytes.ptr(), &buffer, &length) != 0) throw py::error_already_set();
  std::vector<uint8_t> data(reinterpret_cast<const uint8_t*>(buffer),
                            reinterpret_cast<const uint8_t*>(buffer) + length);
  {
    py::gil_scoped_release release;
    record->doc = PelExtract::PelPdfDocument::open_from_bytes(std::move(data));
  }
  // A null document from the parse is raised as RuntimeError.
  if (!record->doc) throw std::runtime_error("Cannot open PDF from bytes or xref not found");
  return record;
}

std::unique_ptr<PyPelDocument> make_document_from_path(const PelPathArgument& argument) {
  refuse_data_given_as_path(argument, "Document");
  const std::string& path = argument.path;
  auto record = std::make_unique<PyPelDocument>();
  record->path = path;
  std::string reason;
  {
    py::gil_scoped_release release;
    // reason is filled by the open on failure and goes into the error message below.
    record->doc = PelExtract::PelPdfDocument::open_from_file(record->path, &reason);
  }
  if (!record->doc) {
    throw std::runtime_error("Cannot open PDF file or xref not found: " +
                             PelExtract::file_failure(path, reason));
  }
  return record;
}

void register_document(py::module_& module) {
  // Methods take self by reference: the binding library would hand None through as a null
  // pointer. Rows marked "released" release the interpreter lock in their bodies.
  // The constructors' argument is positional only: its name is for help() alone.
  py::class_<PyPelDocument>(module, "Document", docs::kDocumentClass)
      .def(py::init(&make_document_from_bytes), py::arg("data"), py::pos_only(),
           docs::kDocumentFromBytes)
      .def(py::init(&make_document_from_path), py::arg("path"), py::pos_only(),
           docs::kDocumentFromPath)
      .def(
          "page_count",
          [](const PyPelDocument& self) { return static_cast<int32_t>(self.page_count()); },
          docs::kPageCount)
      .def(
          "is_encrypted", [](const PyPelDocument& self) { return self.is_encrypted(); },
          docs::kIsEncrypted)
      .def(
          "clear_page_cache",
          [](PyPelDocument& self) {
            // The lock is released while caches are dropped and the workers told, so other Python
            // threads can run meanwhile.
            py::gil_scoped_release release;
            self.clear_page_cache();
          },
          docs::kClearPageCache)
      .def("page_rect", &document_page_rect, py::arg("page_index") = 0, docs::kPageRect)
      // released
      .def("get_text_plain", &document_get_text_plain, py::arg("page_index") = 0,
           py::arg("sort") = false, docs::kGetTextPlain)
      .def("get_dict", &document_get_dict, py::arg("page_index") = 0, py::arg("sort") = false,
           docs::kGetDict)
      .def("get_rawdict", &document_get_rawdict, py::arg("page_index") = 0,
           py::arg("sort") = false, docs::kGetRawdict)
      .def("get_blocks", &document_get_blocks, py::arg("page_index") = 0, py::arg("sort") = false,
           docs::kGetBlocks)
      .def("extract_text", &document_extract_text, py::arg("page_index") = 0, docs::kExtractText)
      .def("get_images", &document_get_images, py::arg("page_index") = 0, docs::kGetImages)
      .def(
          "get_all_text",
          [](const PyPelDocument& self) {
            // texts lives outside the released block because the string is built from it
            // afterwards, and creating that string needs the interpreter lock.
            PelPageTexts texts;
            {
              py::gil_scoped_release release;
              texts = document_all_page_texts(self.doc);
            }
            return py_str_from_page_texts(texts);
          },
          docs::kGetAllText)
      .def("get_json", &document_get_json, py::arg("page_index") = 0,
           py::arg("include_chars") = false, py::arg("sort") = false, docs::kGetJson)
      .def("get_images_json", &document_get_images_json, py::arg("page_index") = 0,
           docs::kGetImagesJson)
      .def(
          "get_all_dicts_json",
          [](const PyPelDocument& self, bool include_chars, bool sort) {
            // As in get_all_text, the JSON of every page is gathered without the lock and turned
            // into one string with it.
            PelPageTexts texts;
            {
              py::gil_scoped_release release;
              texts = document_all_page_jsons(self.doc, include_chars, sort);
            }
            return py_str_from_page_texts(texts);
          },
          py::arg("include_chars") = false, py::arg("sort") = false, docs::kGetAllDictsJson)
      .def(
          "get_drawings",
          [](const PyPelDocument& self, int32_t page_index) {
            // Page index checks and pdfium work happen in build_drawings_list.
            return build_drawings_list(self, page_index);
          },
          py::arg("page_index") = 0, docs::kGetDrawings)
      .def("redact_pages_bytes", &redact_pages_bytes, py::arg("page_rects_map"),
           py::arg("min_overlap_ratio") = 0.0f, docs::kRedactPagesBytes)
      .def("redact_pages", &redact_pages, py::arg("output_pdf"), py::arg("page_rects_map"),
           py::arg("min_overlap_ratio") = 0.0f, docs::kRedactPages)
      .def("redact_rects", &redact_rects, py::arg("output_pdf"), py::arg("page_index"),
           py::arg("rects"), py::arg("min_overlap_ratio") = 0.0f, docs::kRedactRects)
      .def("insert_text_to_pages_json", &document_insert_text_to_pages_json, py::arg("json_str"),
           py::arg("fonts_dir") = "", docs::kInsertTextToPagesJson)
      .def("insert_text_to_pages_fit_spacing_json",
           &document_insert_text_to_pages_fit_spacing_json, py::arg("json_str"),
           py::arg("fonts_dir") = "", docs::kInsertTextToPagesFitSpacingJson)
      .def("insert_rects_to_pages_json", &document_insert_rects_to_pages_json,
           py::arg("json_str"), docs::kInsertRectsToPagesJson)
      .def("get_page_font_basenames", &document_get_page_font_basenames,
           py::arg("page_index") = 0, docs::kGetPageFontBasenames)
      .def(
          "render_page",
          [](const PyPelDocument& self, int32_t page_index, float scale, const py::object& clip) {
            // The clip object is passed on as given, None by default.
            return render_document_page(self, page_index, scale, clip);
          },
          py::arg("page_index") = 0, py::arg("scale") = 1.0f, py::arg("clip") = py::none(),
          docs::kRenderPage);
}

}  // namespace PelPython
