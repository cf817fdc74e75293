// A pdfium document that can be filled with pages of other such documents, stripped of page
// content, given an RGBA image and saved as a complete PDF.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdfium_layer/renderer_pages.h"
#include "pdfium_layer/pdfium_handles.h"
#include "pdfium_layer/sealed_bytes.h"

namespace PelExtract {
struct PelPdfDocument;
}

namespace PelPdfium {

// A pdfium document with the bytes it was loaded from, which it reads in place: pages imported
// from it into another document go on reading them there.
struct LoadedPdfiumDocument {
  // Declared before `doc` so that the bytes a loaded document reads outlive it: they lie in
  // `buffer` (the whole of it, or the part of a request that carried them), or in `mapped`.
  std::vector<uint8_t> buffer;
  MappedBytes mapped;
  PdfiumDocument doc;
};

struct PdfiumEditorDocument {
  PdfiumEditorDocument() = default;
  PdfiumEditorDocument(const PdfiumEditorDocument&) = delete;
  PdfiumEditorDocument& operator=(const PdfiumEditorDocument&) = delete;

  // The documents this one imported pages from, kept until it closes; declared before `loaded`
  // so that they outlive it.
  std::vector<std::shared_ptr<const LoadedPdfiumDocument>> sources;
  // The document (with no bytes when it was made new); null when closed.
  std::shared_ptr<LoadedPdfiumDocument> loaded;
  // What pdfium's pages are matched with the page list on, opened at the first page load: the
  // loaded bytes, or the document as saved once pages were imported (null again after an
  // import).
  std::shared_ptr<PelExtract::PelPdfDocument> measured;
  RendererPages renderer_pages;
};

// Empty on success, otherwise the failure's fixed message (kOutOfMemory, call_failures.h, when
// memory of this program ran out: its worker is then replaced) and, when it is
// known, what was wrong in the caller's terms: the argument, the path and the system's reason.
struct EditorFailure {
  const char* message = nullptr;
  std::string detail;

  // Implicit, so that a fixed message (or nullptr, success) is returned as it is.
  EditorFailure(const char* fixed = nullptr) : message(fixed) {}
  EditorFailure(const char* fixed, std::string why) : message(fixed), detail(std::move(why)) {}
  explicit operator bool() const { return message != nullptr; }
  // The fixed messages are constants, each compared by its address.
  bool operator==(const char* fixed) const { return message == fixed; }
  // "<message>: <detail>", or the message alone.
  std::string text() const;
};

inline constexpr const char* kInvalidDocument = "Invalid document";

// The editor's pdfium document; null when closed.
inline FPDF_DOCUMENT editor_pdfium_document(const PdfiumEditorDocument& editor) {
  return editor.loaded ? editor.loaded->doc.get() : nullptr;
}

// A new empty document, dated `made_at` (its /CreationDate): made again later, it is the same
// document. The editor stays closed when pdfium cannot make one.
void editor_create_new(PdfiumEditorDocument& editor, time_t made_at);
EditorFailure editor_load_bytes(PdfiumEditorDocument& editor, std::span<const uint8_t> data);
// Reads the regular file at `path` whole and loads its bytes; anything else (a FIFO, a device, a
// folder) fails at once. The failure names the path and the system's reason, or pdfium's error.
EditorFailure editor_load_path(PdfiumEditorDocument& editor, const std::string& path);
// The bytes of the file at `path`, read as editor_load_path reads them, loaded; a failure names
// the path as editor_load_path's does.
EditorFailure editor_load_file_bytes(PdfiumEditorDocument& editor, std::vector<uint8_t> bytes,
                                     const std::string& path);
// Loads `bytes`, which lie in `owner` (the body of the request that carried them), keeping
// `owner` rather than a copy of them; a failure reads as editor_load_file_bytes's for `path`, or
// as editor_load_bytes's when there is none.
EditorFailure editor_load_bytes_within(PdfiumEditorDocument& editor, std::vector<uint8_t> owner,
                                       std::span<const uint8_t> bytes, const std::string* path);
// Loads the bytes of the file at `path` from their mapping, which the document keeps; a failure
// reads as editor_load_file_bytes's.
EditorFailure editor_load_mapped_file(PdfiumEditorDocument& editor, MappedBytes mapped,
                                      const std::string& path);
inline constexpr const char* kLoadFileFailed = "FPDF_LoadDocument failed";
inline constexpr const char* kLoadBytesFailed = "FPDF_LoadMemDocument64 failed";
void editor_close(PdfiumEditorDocument& editor);

// Puts the pages of `source` named by `page_range` (all when empty) in front of the existing
// pages. `source` may be `editor` itself. The range is "N" or "N-M" items joined by commas, each
// number a page of `source` counted from 1; any other text fails as pdfium's refusal does, the
// failure naming the range and what is wrong with it.
EditorFailure editor_import_pages(PdfiumEditorDocument& editor,
                                  const PdfiumEditorDocument& source,
                                  const std::string& page_range);
EditorFailure editor_save_to_bytes(const PdfiumEditorDocument& editor, std::vector<uint8_t>& out);
// The complete file pdfium saves from `bytes` (read in place) into `saved`; false when pdfium
// cannot load or save them.
bool resave_through_pdfium(std::span<const uint8_t> bytes, std::vector<uint8_t>& saved);
// Writes the file as write_output_file (pdf/output_file.h) does.
EditorFailure editor_save_to_file(const PdfiumEditorDocument& editor, const std::string& path);
// Removes every object of the page; fails, changing nothing, for a page that does not load (an
// index outside the document among them, named with the page count, or a page of pdfium's page
// tree that is none of the page list), which every call that loads a page checks first.
EditorFailure editor_clean_contents(PdfiumEditorDocument& editor, int32_t page_index);
// Places a width x height RGBA image onto `rect` (x0, y0, x1, y1 in PDF user space, each a
// number that a PDF file can hold). `rgba` holds exactly width x height x 4 bytes, rows from the
// top.
EditorFailure editor_insert_image_rgba(PdfiumEditorDocument& editor, int32_t page_index,
                                       int32_t width, int32_t height,
                                       std::span<const uint8_t> rgba,
                                       const std::array<float, 4>& rect);
// What show_pdf_page checks before it does nothing: both documents open, `page_index` a page of
// `editor`, `src_page` a page of `source`, and `rect` numbers that a PDF file can hold.
EditorFailure editor_check_page_placement(const PdfiumEditorDocument& editor, int32_t page_index,
                                          const PdfiumEditorDocument& source, int32_t src_page,
                                          const std::array<float, 4>& rect);

}  // namespace PelPdfium
