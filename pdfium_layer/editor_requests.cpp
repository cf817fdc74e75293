/*
 * Carries out one editor request from the worker's message and turns the outcome into its answer.
 * Each request begins with the operation kind (u32) and a document id (u64). The id's document is
 * made on first mention and erased on close. Loads take over the request body or the passed
 * descriptor, so the bytes pdfium reads stay alive as long as the document.
 */
#include "pdfium_layer/editor_requests.h"

#include <array>
#include <string>
#include <vector>

#include "pdfium_layer/call_failures.h"

namespace PelPdfium {

namespace {

// Any id a request names, a source id included, yields a document: an unknown id gets a new closed
// one stored under it.
PdfiumEditorDocument& editor_named(EditorDocuments& editors, uint64_t id) {
  std::unique_ptr<PdfiumEditorDocument>& editor = editors[id];
  if (!editor) editor = std::make_unique<PdfiumEditorDocument>();
  return *editor;
}

std::array<float, 4> get_rect(MessageReader& request) {
  std::array<float, 4> rect{};
  for (float& value : rect) value = request.get_f32();
  return rect;
}

// Success is kEditorDone with no payload. kOutOfMemory, matched by address, keeps its own failure
// kind and bare fixed text. Any other failure sends "<message>: <detail>".
MessageWriter answer(const EditorFailure& failure) {
  if (!failure) return MessageWriter(WorkerMessage::kEditorDone);
  if (failure == kOutOfMemory) return failure_message(WorkerFailure::kOutOfMemory, kOutOfMemory);
  return failure_message(WorkerFailure::kFailed, failure.text());
}

}  // namespace

MessageWriter run_editor_request(EditorDocuments& editors, MessageReader& request,
                                 std::vector<uint8_t>& body, OwnedFd& passed) {
  const auto operation = static_cast<EditorOperation>(request.get_u32());
  const uint64_t id = request.get_u64();
  // Checked before any lookup, so a truncated header never adds an entry under a garbage id.
  if (!request.ok) return failure_message(WorkerFailure::kFailed, "malformed editor request");
  PdfiumEditorDocument& editor = editor_named(editors, id);
  switch (operation) {
    case EditorOperation::kNew: {
      const auto made_at = static_cast<time_t>(request.get_u64());
      if (!request.ok) return failure_message(WorkerFailure::kFailed, "malformed editor request");
      editor_create_new(editor, made_at);
      return answer(nullptr);
    }
    // The document keeps the request's body, where its bytes lie, rather than a copy of them.
    case EditorOperation::kLoadBytes: {
      const std::span<const uint8_t> bytes = request.get_bytes();
      // `bytes` points into `body`, and moving a vector keeps its heap buffer, so the span stays
      // valid inside the document; the caller's `body` is left empty.
      return answer(editor_load_bytes_within(editor, std::move(body), bytes, nullptr));
    }
    case EditorOperation::kLoadFileBytes: {
      const std::string path = request.get_string();
      const std::span<const uint8_t> bytes = request.get_bytes();
      return answer(editor_load_bytes_within(editor, std::move(body), bytes, &path));
    }
    // The file's bytes in the sealed file sent with the request, mapped rather than copied.
    case EditorOperation::kLoadFileSealed: {
      const std::string path = request.get_string();
      const uint64_t size = request.get_u64();
      MappedBytes mapped;
      // A bad size or a descriptor that cannot be mapped is reported as a malformed request, and
      // `passed` is left as it was.
      if (!request.ok || !map_sealed_bytes(passed.fd, size, mapped))
        return failure_message(WorkerFailure::kFailed, "malformed editor request");
      passed = OwnedFd{};  // the mapping holds the file
      return answer(editor_load_mapped_file(editor, std::move(mapped), path));
    }
    case EditorOperation::kClose:
      editor_close(editor);
      // The entry is dropped after closing, so a later request with this id starts from a fresh
      // closed document.
      editors.erase(id);
      return answer(nullptr);
    case EditorOperation::kImportPages: {
      // An equal id gives back `editor` itself, which editor_import_pages accepts as its own
      // source.
      PdfiumEditorDocument& source = editor_named(editors, request.get_u64());
      const std::string range = request.get_string();
      return answer(editor_import_pages(editor, source, range));
    }
    case EditorOperation::kSave: {
      std::vector<uint8_t> saved;
      // Only a successful save carries a payload: the saved file's bytes after kEditorDone.
      if (EditorFailure failure = editor_save_to_bytes(editor, saved)) return answer(failure);
      MessageWriter done(WorkerMessage::kEditorDone);
      done.put_bytes(saved);
      return done;
    }
    case EditorOperation::kCleanContents:
      return answer(editor_clean_contents(editor, request.get_i32()));
    case EditorOperation::kInsertImage: {
      const int32_t page = request.get_i32();
      const int32_t width = request.get_i32();
      const int32_t height = request.get_i32();
      const std::span<const uint8_t> rgba = request.get_bytes();
      // Four f32 values in the order x0, y0, x1, y1.
      const std::array<float, 4> rect = get_rect(request);
      return answer(editor_insert_image_rgba(editor, page, width, height, rgba, rect));
    }
    case EditorOperation::kCheckPlacement: {
      const int32_t page = request.get_i32();
      PdfiumEditorDocument& source = editor_named(editors, request.get_u64());
      const int32_t source_page = request.get_i32();
      const std::array<float, 4> rect = get_rect(request);
      return answer(editor_check_page_placement(editor, page, source, source_page, rect));
    }
  }
  // Reached only for a kind outside the cases above, since every case returns.
  return failure_message(WorkerFailure::kFailed, "unknown editor operation");
}

}  // namespace PelPdfium
