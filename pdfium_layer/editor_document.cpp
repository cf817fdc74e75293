#include "pdfium_layer/editor_document.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <string_view>

#include "pdf/document.h"
#include "pdf/error_messages.h"
#include "pdf/limits.h"
#include "pdf/open_document.h"
#include "pdf/output_file.h"
#include "pdfium_layer/call_failures.h"
#include "pdfium_layer/pdfium_startup.h"

namespace PelPdfium {

namespace {

// What pdfium's clock says while a new document is made (editor_create_new); under the pdfium lock.
time_t time_of_new_document = 0;

struct FileWriteToVector : FPDF_FILEWRITE {
  std::vector<uint8_t> bytes;
  bool out_of_memory = false;
};

int write_block_to_vector(FPDF_FILEWRITE* writer, const void* data, unsigned long size) {
  auto* target = static_cast<FileWriteToVector*>(writer);
  const auto* first = static_cast<const uint8_t*>(data);
  try {
    target->bytes.insert(target->bytes.end(), first, first + size);
  } catch (const std::bad_alloc&) {
    target->out_of_memory = true;
    return 0;  // pdfium's C frames must not see the exception
  }
  return 1;
}

// One page number of a range: decimal digits naming a page from 1 to `page_count`. Empty when it
// is one, else what is wrong with it.
std::string page_number_fault(std::string_view text, int64_t page_count, int64_t& number) {
  if (text.empty()) return "a page number is missing";
  const std::string shown = "\"" + PelExtract::printable_text(text, 20) + "\"";
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return shown + " is not a page number (ranges are written \"1,3-5\")";
  number = 0;
  for (const char c : text.substr(0, 11)) number = number * 10 + (c - '0');
  if (text.size() <= 10 && number >= 1 && number <= page_count) return {};
  return "page " + PelExtract::printable_text(text, 20) +
         " does not exist (the source document has " + std::to_string(page_count) +
         (page_count == 1 ? " page" : " pages") + ", numbered from 1)";
}

// "N" or "N-M" items separated by commas, blanks allowed anywhere. pdfium's own reader of this
// text stops the process on numbers past 32 bits and wraps others, so the text is checked first.
// Empty when the range is valid, else what is wrong with it.
std::string page_range_fault(std::string_view range, int64_t page_count) {
  std::string text(range);
  std::erase(text, ' ');
  std::string_view rest = text;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const size_t dash = item.find('-');
    int64_t first = 0;
    int64_t last = 0;
    std::string fault = page_number_fault(item.substr(0, dash), page_count, first);
    if (fault.empty() && dash != std::string_view::npos) {
      fault = page_number_fault(item.substr(dash + 1), page_count, last);
      if (fault.empty() && last < first) {
        fault = "\"" + std::string(item) +
                "\" runs backwards (its first page comes after its last)";
      }
    }
    if (!fault.empty()) {
      return "page_range \"" + PelExtract::printable_text(range, 64) + "\": " + fault;
    }
    if (comma == std::string_view::npos) return {};
    rest = rest.substr(comma + 1);
  }
}

constexpr const char* kFailedToLoadPage = "Failed to load page";

bool editor_open(const PdfiumEditorDocument& editor) {
  return editor_pdfium_document(editor) != nullptr && pdfium_running();
}

void forget_measured_pages(PdfiumEditorDocument& editor) {
  editor.measured.reset();
  forget_renderer_pages(editor.renderer_pages);
}

// The document as pdfium holds it now, for the page reads to match with pdfium's pages: its
// pages are pdfium's pages, imported ones included, and saving reads no page content.
EditorFailure open_measured_copy(PdfiumEditorDocument& editor) {
  std::vector<uint8_t> bytes;
  if (EditorFailure failure = editor_save_to_bytes(editor, bytes)) return failure;
  editor.measured = PelExtract::PelPdfDocument::open_from_bytes(std::move(bytes));
  if (editor.measured) return nullptr;
  return {kFailedToLoadPage, "pdfium saved the document in a form that cannot be read back"};
}

// Empty when `page_index` names a page of `document` (open); else what is wrong, as
// PelExtract::page_not_in_document says it.
std::string page_fault(const PdfiumEditorDocument& document, int32_t page_index,
                       std::string_view holder = "the document") {
  const int page_count = std::max(fpdf().FPDF_GetPageCount(editor_pdfium_document(document)), 0);
  if (page_index >= 0 && page_index < page_count) return {};
  return PelExtract::page_not_in_document(page_index, static_cast<uint64_t>(page_count), holder);
}

// Loads page `page_index` once it is known to be a page of the document's page list; however
// much work loading it is, the editor worker's limits bound it.
EditorFailure load_listed_page(PdfiumEditorDocument& editor, int32_t page_index,
                               PdfiumPage& page) {
  if (std::string fault = page_fault(editor, page_index); !fault.empty())
    return {kFailedToLoadPage, "page_index out of range: " + fault};
  if (!editor.measured) {
    if (EditorFailure failure = open_measured_copy(editor)) return failure;
  }
  // pdfium stops the process writing a page's content when its page tree lists a leaf typed as
  // something else than a page.
  if (renderer_lists_foreign_leaf(editor.renderer_pages, *editor.measured)) {
    return {kFailedToLoadPage, "the page tree lists a leaf that is no page, which pdfium cannot "
                               "edit a document with"};
  }
  // The page pdfium holds at the index is one the reads know (a page written inside /Kids is
  // none).
  if (page_at_renderer_index(editor.renderer_pages, *editor.measured, page_index) < 0) {
    return {kFailedToLoadPage, "page " + std::to_string(page_index) +
                                   " of pdfium's page tree is no page of the document's page list"};
  }
  page.reset(fpdf().FPDF_LoadPage(editor_pdfium_document(editor), page_index));
  if (page) return nullptr;
  return {kFailedToLoadPage, "pdfium could not read page " + std::to_string(page_index)};
}

bool within_pdf_number_range(float value) {
  return std::fabs(value) <= PelExtract::kMaxEditorCoordinate;
}

// A rectangle whose values a PDF file can hold: finite, and within the range of its numbers.
EditorFailure rect_fault(const std::array<float, 4>& rect) {
  if (!std::all_of(rect.begin(), rect.end(), [](float v) { return std::isfinite(v); })) {
    return "rect values must be finite numbers";
  }
  if (!std::all_of(rect.begin(), rect.end(), within_pdf_number_range))
    return "rect values must lie within -2147483647 to 2147483647";
  return nullptr;
}

// pdfium's last error code with what its documentation says it means.
std::string pdfium_error_text(unsigned long code) {
  static constexpr const char* kMeanings[] = {
      "no error", "unknown error", "file not found or could not be opened",
      "file not in PDF format or corrupted", "password required or incorrect password",
      "unsupported security scheme", "page not found or content error"};
  std::string text = "error=" + std::to_string(code);
  if (code < std::size(kMeanings)) text += std::string(" (") + kMeanings[code] + ")";
  return text;
}

// Loads the document from `bytes`, which lie in what `loaded` holds, kept by the editor while the
// document is open (a vector's move keeps its buffer, and the bytes in place); a failure carries
// the fixed message `failed` and pdfium's error.
EditorFailure load_held_bytes(PdfiumEditorDocument& editor,
                              std::shared_ptr<LoadedPdfiumDocument> loaded,
                              std::span<const uint8_t> bytes, const char* failed) {
  const auto lock = lock_pdfium();
  editor_close(editor);
  if (!ensure_pdfium_started()) return {failed, "pdfium is not running"};
  if (bytes.empty()) return {failed, "the data is empty"};
  loaded->doc.reset(fpdf().FPDF_LoadMemDocument64(bytes.data(), bytes.size(), ""));
  if (!loaded->doc) return {failed, pdfium_error_text(fpdf().FPDF_GetLastError())};
  editor.loaded = std::move(loaded);
  return nullptr;
}

EditorFailure load_owned_bytes(PdfiumEditorDocument& editor, std::vector<uint8_t> owner,
                               std::span<const uint8_t> bytes, const char* failed) {
  auto loaded = std::make_shared<LoadedPdfiumDocument>();
  loaded->buffer = std::move(owner);
  return load_held_bytes(editor, std::move(loaded), bytes, failed);
}

// A failure to load the file at `path` names it.
EditorFailure naming_the_file(EditorFailure failure, const std::string& path) {
  if (failure && failure != kOutOfMemory) {
    failure.detail = PelExtract::file_failure(path, failure.detail);
  }
  return failure;
}

// Makes the image object's bitmap from `rgba`, places it onto `rect` and writes the page's
// content anew.
EditorFailure place_image(PdfiumPage& page, PdfiumPageObject image,
                          int32_t width, int32_t height, std::span<const uint8_t> rgba,
                          const std::array<float, 4>& rect) {
  constexpr const char* kNoBitmap = "Failed to create bitmap";
  PdfiumBitmap bitmap(fpdf().FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0));
  const std::string refused = "pdfium refused a " + std::to_string(width) + " x " +
                              std::to_string(height) + " bitmap";
  if (!bitmap) return {kNoBitmap, refused};
  auto* pixels = static_cast<uint8_t*>(fpdf().FPDFBitmap_GetBuffer(bitmap.get()));
  const int stride = fpdf().FPDFBitmap_GetStride(bitmap.get());
  if (!pixels || stride < int64_t{width} * 4) return {kNoBitmap, refused};
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* source = rgba.data() + static_cast<size_t>(row) * width * 4;
    uint8_t* target = pixels + static_cast<size_t>(row) * stride;
    for (int32_t column = 0; column < width; ++column, source += 4, target += 4) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
      target[3] = source[3];
    }
  }
  FPDF_PAGE pages[] = {page.get()};
  if (!fpdf().FPDFImageObj_SetBitmap(pages, 1, image.get(), bitmap.get()))
    return "Failed to set bitmap";
  bitmap.reset();
  const float a = rect[2] - rect[0];
  const float d = rect[3] - rect[1];
  fpdf().FPDFPageObj_Transform(image.get(), a, 0, 0, d, rect[0], rect[1]);
  if (!fpdf().FPDFPage_InsertObject(page.get(), image.get()))
    return "Failed to create image object";
  image.release();  // the page owns it now
  fpdf().FPDFPage_GenerateContent(page.get());
  return nullptr;
}

}  // namespace

std::string EditorFailure::text() const {
  if (!message) return {};
  return detail.empty() ? std::string(message) : std::string(message) + ": " + detail;
}

void editor_create_new(PdfiumEditorDocument& editor, time_t made_at) {
  const auto lock = lock_pdfium();
  editor_close(editor);
  if (!ensure_pdfium_started()) return;
  auto loaded = std::make_shared<LoadedPdfiumDocument>();
  // pdfium dates the document by its clock; it reads the time given instead, so that a document
  // made again after its worker ended keeps the date it was first made with.
  time_of_new_document = made_at;
  fpdf().FSDK_SetTimeFunction([] { return time_of_new_document; });
  loaded->doc.reset(fpdf().FPDF_CreateNewDocument());
  fpdf().FSDK_SetTimeFunction(nullptr);
  if (loaded->doc) editor.loaded = std::move(loaded);
}

EditorFailure editor_load_bytes(PdfiumEditorDocument& editor, std::span<const uint8_t> data) {
  std::vector<uint8_t> copy(data.begin(), data.end());
  const std::span<const uint8_t> bytes = copy;
  return load_owned_bytes(editor, std::move(copy), bytes, kLoadBytesFailed);
}

EditorFailure editor_load_path(PdfiumEditorDocument& editor, const std::string& path) {
  constexpr const char* kFailed = kLoadFileFailed;
  // Read as Document reads it: a regular file only, whole, and without waiting on a FIFO or a
  // device, which pdfium's own file reader would block on or read forever.
  std::vector<uint8_t> bytes;
  std::string reason;
  const bool read = PelExtract::read_whole_file(path, bytes, &reason);
  if (read && bytes.empty()) reason = "the file is empty";
  if (!read || bytes.empty()) {
    const auto lock = lock_pdfium();
    editor_close(editor);
    return {kFailed, PelExtract::file_failure(path, reason)};
  }
  return editor_load_file_bytes(editor, std::move(bytes), path);
}

EditorFailure editor_load_file_bytes(PdfiumEditorDocument& editor, std::vector<uint8_t> bytes,
                                     const std::string& path) {
  const std::span<const uint8_t> view = bytes;
  return editor_load_bytes_within(editor, std::move(bytes), view, &path);
}

EditorFailure editor_load_bytes_within(PdfiumEditorDocument& editor, std::vector<uint8_t> owner,
                                       std::span<const uint8_t> bytes, const std::string* path) {
  if (!path) return load_owned_bytes(editor, std::move(owner), bytes, kLoadBytesFailed);
  return naming_the_file(load_owned_bytes(editor, std::move(owner), bytes, kLoadFileFailed),
                         *path);
}

EditorFailure editor_load_mapped_file(PdfiumEditorDocument& editor, MappedBytes mapped,
                                      const std::string& path) {
  auto loaded = std::make_shared<LoadedPdfiumDocument>();
  loaded->mapped = std::move(mapped);
  const std::span<const uint8_t> bytes = loaded->mapped.view();
  return naming_the_file(load_held_bytes(editor, std::move(loaded), bytes, kLoadFileFailed), path);
}

void editor_close(PdfiumEditorDocument& editor) {
  const auto lock = lock_pdfium();
  forget_measured_pages(editor);
  // The document first, then what its imported pages read.
  editor.loaded.reset();
  editor.sources.clear();
}

EditorFailure editor_import_pages(PdfiumEditorDocument& editor,
                                  const PdfiumEditorDocument& source,
                                  const std::string& page_range) {
  const auto lock = lock_pdfium();
  constexpr const char* kImportFailed = "FPDF_ImportPages failed";
  if (!editor_open(editor) || !editor_open(source)) return kInvalidDocument;
  if (!page_range.empty()) {
    std::string fault =
        page_range_fault(page_range, fpdf().FPDF_GetPageCount(editor_pdfium_document(source)));
    if (!fault.empty()) return {kImportFailed, std::move(fault)};
  }
  const char* range = page_range.empty() ? nullptr : page_range.c_str();
  std::shared_ptr<const LoadedPdfiumDocument> from = source.loaded;
  if (&editor == &source) {
    // pdfium aborts the process when a document imports from itself: import from a copy.
    std::vector<uint8_t> bytes;
    if (EditorFailure failure = editor_save_to_bytes(editor, bytes))
      return failure == kOutOfMemory ? failure : kImportFailed;
    PdfiumEditorDocument copy;
    if (EditorFailure failure = editor_load_bytes(copy, bytes))
      return failure == kOutOfMemory ? failure : kImportFailed;
    from = copy.loaded;
  }
  const bool imported =
      fpdf().FPDF_ImportPages(editor_pdfium_document(editor), from->doc.get(), range, 0);
  forget_measured_pages(editor);
  // The imported pages read their streams from the source's bytes: they stay while this
  // document is open, whatever becomes of the source.
  if (imported && std::find(editor.sources.begin(), editor.sources.end(), from) ==
                      editor.sources.end()) {
    editor.sources.push_back(std::move(from));
  }
  return imported ? nullptr : kImportFailed;
}

EditorFailure editor_save_to_bytes(const PdfiumEditorDocument& editor, std::vector<uint8_t>& out) {
  const auto lock = lock_pdfium();
  if (!editor_open(editor)) return kInvalidDocument;
  FileWriteToVector writer;
  writer.version = 1;
  writer.WriteBlock = write_block_to_vector;
  const bool saved = fpdf().FPDF_SaveAsCopy(editor_pdfium_document(editor), &writer, 0);
  // The only block refused is one that found no memory.
  if (!saved && writer.out_of_memory) return kOutOfMemory;
  if (!saved) return "FPDF_SaveAsCopy failed";
  out = std::move(writer.bytes);
  return nullptr;
}

bool resave_through_pdfium(std::span<const uint8_t> bytes, std::vector<uint8_t>& saved) {
  const auto lock = lock_pdfium();
  saved.clear();
  if (bytes.empty() || !ensure_pdfium_started()) return false;
  // The caller's bytes outlive the document, which reads them in place.
  PdfiumEditorDocument editor;
  auto loaded = std::make_shared<LoadedPdfiumDocument>();
  loaded->doc.reset(fpdf().FPDF_LoadMemDocument64(bytes.data(), bytes.size(), ""));
  if (!loaded->doc) return false;
  editor.loaded = std::move(loaded);
  return editor_save_to_bytes(editor, saved) == nullptr;
}

EditorFailure editor_save_to_file(const PdfiumEditorDocument& editor, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (EditorFailure failure = editor_save_to_bytes(editor, bytes)) return failure;
  std::string reason;
  switch (PelExtract::write_output_file(path, bytes, &reason)) {
    case PelExtract::PelOutputFileResult::written: return nullptr;
    case PelExtract::PelOutputFileResult::cannot_open:
      return {"Cannot open file for writing", PelExtract::file_failure(path, reason)};
    case PelExtract::PelOutputFileResult::write_failed: break;
  }
  return {"Failed to write file", PelExtract::file_failure(path, reason)};
}

EditorFailure editor_clean_contents(PdfiumEditorDocument& editor, int32_t page_index) {
  const auto lock = lock_pdfium();
  if (!editor_open(editor)) return kInvalidDocument;
  PdfiumPage page;
  if (EditorFailure failure = load_listed_page(editor, page_index, page)) return failure;
  for (int index = fpdf().FPDFPage_CountObjects(page.get()) - 1; index >= 0; --index) {
    FPDF_PAGEOBJECT object = fpdf().FPDFPage_GetObject(page.get(), index);
    if (object && fpdf().FPDFPage_RemoveObject(page.get(), object))
      fpdf().FPDFPageObj_Destroy(object);
  }
  fpdf().FPDFPage_GenerateContent(page.get());
  return nullptr;
}

EditorFailure editor_insert_image_rgba(PdfiumEditorDocument& editor, int32_t page_index,
                                       int32_t width, int32_t height,
                                       std::span<const uint8_t> rgba,
                                       const std::array<float, 4>& rect) {
  const auto lock = lock_pdfium();
  constexpr const char* kNoBitmap = "Failed to create bitmap";
  if (!editor_open(editor)) return kInvalidDocument;
  if (EditorFailure failure = rect_fault(rect)) return failure;
  PdfiumPage page;
  if (EditorFailure failure = load_listed_page(editor, page_index, page)) return failure;
  PdfiumPageObject image(fpdf().FPDFPageObj_NewImageObj(editor_pdfium_document(editor)));
  if (!image) return "Failed to create image object";
  if (width <= 0) return {kNoBitmap, "width must be at least 1, not " + std::to_string(width)};
  if (height <= 0) return {kNoBitmap, "height must be at least 1, not " + std::to_string(height)};
  // Checked before the bitmap exists, so a short buffer never makes pdfium allocate a bitmap
  // sized by the claimed dimensions.
  const uint64_t needed = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
  const std::string sizes = std::to_string(rgba.size()) + " bytes for a " +
                            std::to_string(width) + " x " + std::to_string(height) +
                            " image, which needs width * height * 4 = " + std::to_string(needed);
  if (rgba.size() < needed) return {"RGBA buffer too small", sizes};
  // Longer data is no image of this size: a caller's width or height is wrong.
  if (rgba.size() > needed) return {"RGBA buffer too large", sizes};
  if (EditorFailure failure = place_image(page, std::move(image), width, height, rgba, rect))
    return failure;
  return nullptr;
}

EditorFailure editor_check_page_placement(const PdfiumEditorDocument& editor, int32_t page_index,
                                          const PdfiumEditorDocument& source, int32_t src_page,
                                          const std::array<float, 4>& rect) {
  const auto lock = lock_pdfium();
  if (!editor_open(editor) || !editor_open(source)) return kInvalidDocument;
  if (std::string fault = page_fault(editor, page_index); !fault.empty())
    return {"page_index out of range", std::move(fault)};
  if (std::string fault = page_fault(source, src_page, "src"); !fault.empty())
    return {"src_page out of range", std::move(fault)};
  return rect_fault(rect);
}

}  // namespace PelPdfium
