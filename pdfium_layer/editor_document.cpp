#include "pdfium_layer/editor_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "pdfium_layer/pdfium_startup.h"

namespace PelPdfium {

namespace {

constexpr int kTempFileAttempts = 100;

struct FileWriteToVector : FPDF_FILEWRITE {
  std::vector<uint8_t> bytes;
};

int write_block_to_vector(FPDF_FILEWRITE* writer, const void* data, unsigned long size) {
  auto* target = static_cast<FileWriteToVector*>(writer);
  const auto* first = static_cast<const uint8_t*>(data);
  try {
    target->bytes.insert(target->bytes.end(), first, first + size);
  } catch (const std::bad_alloc&) {
    return 0;  // pdfium's C frames must not see the exception
  }
  return 1;
}

bool editor_open(const PdfiumEditorDocument& editor) {
  return editor.doc != nullptr && pdfium_running();
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

// The file a path names, through a symbolic link, so that saving replaces the link's target
// rather than the link.
std::string resolved_target(const std::string& path) {
  struct stat link_info;
  if (::lstat(path.c_str(), &link_info) != 0 || !S_ISLNK(link_info.st_mode)) return path;
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return path;
  return resolved;
}

}  // namespace

void editor_create_new(PdfiumEditorDocument& editor) {
  editor_close(editor);
  if (!ensure_pdfium_started()) return;
  editor.doc.reset(FPDF_CreateNewDocument());
}

EditorFailure editor_load_bytes(PdfiumEditorDocument& editor, std::span<const uint8_t> data) {
  constexpr EditorFailure kFailed = "FPDF_LoadMemDocument64 failed";
  editor_close(editor);
  if (!ensure_pdfium_started()) return kFailed;
  editor.buffer.assign(data.begin(), data.end());
  if (!editor.buffer.empty())
    editor.doc.reset(FPDF_LoadMemDocument64(editor.buffer.data(), editor.buffer.size(), ""));
  if (!editor.doc) {
    editor.buffer.clear();
    return kFailed;
  }
  return nullptr;
}

EditorFailure editor_load_path(PdfiumEditorDocument& editor, const std::string& path) {
  constexpr EditorFailure kFailed = "FPDF_LoadDocument failed";
  editor_close(editor);
  // A NUL inside the path would make pdfium open the file named by the text before it.
  if (path.find('\0') != std::string::npos || !ensure_pdfium_started()) return kFailed;
  editor.doc.reset(FPDF_LoadDocument(path.c_str(), ""));
  return editor.doc ? nullptr : kFailed;
}

void editor_close(PdfiumEditorDocument& editor) {
  editor.doc.reset();
  editor.buffer.clear();
}

EditorFailure editor_import_pages(PdfiumEditorDocument& editor,
                                  const PdfiumEditorDocument& source,
                                  const std::string& page_range) {
  constexpr EditorFailure kImportFailed = "FPDF_ImportPages failed";
  if (!editor_open(editor) || !editor_open(source)) return kInvalidDocument;
  const char* range = page_range.empty() ? nullptr : page_range.c_str();
  if (&editor == &source) {
    // pdfium aborts the process when a document imports from itself: import from a copy.
    std::vector<uint8_t> bytes;
    if (editor_save_to_bytes(editor, bytes)) return kImportFailed;
    PdfiumEditorDocument copy;
    if (editor_load_bytes(copy, bytes)) return kImportFailed;
    return FPDF_ImportPages(editor.doc.get(), copy.doc.get(), range, 0) ? nullptr : kImportFailed;
  }
  return FPDF_ImportPages(editor.doc.get(), source.doc.get(), range, 0) ? nullptr : kImportFailed;
}

EditorFailure editor_save_to_bytes(const PdfiumEditorDocument& editor, std::vector<uint8_t>& out) {
  if (!editor_open(editor)) return kInvalidDocument;
  FileWriteToVector writer;
  writer.version = 1;
  writer.WriteBlock = write_block_to_vector;
  if (!FPDF_SaveAsCopy(editor.doc.get(), &writer, 0)) return "FPDF_SaveAsCopy failed";
  out = std::move(writer.bytes);
  return nullptr;
}

EditorFailure editor_save_to_file(const PdfiumEditorDocument& editor, const std::string& path) {
  constexpr EditorFailure kCannotOpen = "Cannot open file for writing";
  std::vector<uint8_t> bytes;
  if (EditorFailure failure = editor_save_to_bytes(editor, bytes)) return failure;

  if (path.find('\0') != std::string::npos) return kCannotOpen;
  const std::string target = resolved_target(path);
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return kCannotOpen;
  static std::atomic<unsigned> temp_counter{0};
  std::string temp_path;
  int fd = -1;
  for (int attempt = 0; attempt < kTempFileAttempts && fd < 0; ++attempt) {
    temp_path = target + ".tmp-" + std::to_string(::getpid()) + "-" +
                std::to_string(temp_counter.fetch_add(1));
    fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return kCannotOpen;

  // A file being replaced keeps its permissions.
  if (exists && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);

  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp_path.c_str(), target.c_str()) != 0) {
    ::unlink(temp_path.c_str());
    return "Failed to write file";
  }
  return nullptr;
}

EditorFailure editor_clean_contents(PdfiumEditorDocument& editor, int32_t page_index) {
  if (!editor_open(editor)) return kInvalidDocument;
  PdfiumPage page(FPDF_LoadPage(editor.doc.get(), page_index));
  if (!page) return nullptr;
  for (int index = FPDFPage_CountObjects(page.get()) - 1; index >= 0; --index) {
    FPDF_PAGEOBJECT object = FPDFPage_GetObject(page.get(), index);
    if (object && FPDFPage_RemoveObject(page.get(), object)) FPDFPageObj_Destroy(object);
  }
  FPDFPage_GenerateContent(page.get());
  return nullptr;
}

EditorFailure editor_insert_image_rgba(PdfiumEditorDocument& editor, int32_t page_index,
                                       int32_t width, int32_t height,
                                       std::span<const uint8_t> rgba,
                                       const std::array<float, 4>& rect) {
  constexpr EditorFailure kNoBitmap = "Failed to create bitmap";
  if (!editor_open(editor)) return kInvalidDocument;
  PdfiumPage page(FPDF_LoadPage(editor.doc.get(), page_index));
  if (!page) return "Failed to load page";
  PdfiumPageObject image(FPDFPageObj_NewImageObj(editor.doc.get()));
  if (!image) return "Failed to create image object";
  if (width <= 0 || height <= 0) return kNoBitmap;
  // Checked before the bitmap exists, so a short buffer never makes pdfium allocate a bitmap
  // sized by the claimed dimensions.
  const uint64_t needed = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
  if (rgba.size() < needed) return "RGBA buffer too small";
  PdfiumBitmap bitmap(FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0));
  if (!bitmap) return kNoBitmap;
  auto* pixels = static_cast<uint8_t*>(FPDFBitmap_GetBuffer(bitmap.get()));
  const int stride = FPDFBitmap_GetStride(bitmap.get());
  if (!pixels || stride < int64_t{width} * 4) return kNoBitmap;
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
  if (!FPDFImageObj_SetBitmap(pages, 1, image.get(), bitmap.get())) return "Failed to set bitmap";
  bitmap.reset();
  const float a = rect[2] - rect[0];
  const float d = rect[3] - rect[1];
  FPDFPageObj_Transform(image.get(), a, 0, 0, d, rect[0], rect[1]);
  if (!FPDFPage_InsertObject(page.get(), image.get())) return "Failed to create image object";
  image.release();  // the page owns it now
  FPDFPage_GenerateContent(page.get());
  return nullptr;
}

}  // namespace PelPdfium
