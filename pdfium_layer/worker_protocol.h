// The messages between the module and its pdfium workers, included by both sides. Every message
// is a length-prefixed frame on the stream socket the module made for the worker: a uint32 body
// length, then the body, which starts with the uint32 message kind. Numbers are in the machine's
// own order: both ends run on the same machine from the same build. Pixels do not travel in
// frames: the worker draws them into the shared memory file it was started with, after its
// control page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace PelPdfium {

struct PageDrawings;

// The file descriptors a worker starts with.
inline constexpr int kWorkerSocketFd = 3;
inline constexpr int kWorkerSharedMemoryFd = 4;

// The first page of the shared memory is the control page; pixels follow it.
inline constexpr size_t kControlPageBytes = 4096;

// What the worker writes into the control page before it dies of a signal.
enum WorkerDeathCause : uint32_t {
  kDeathUnknown = 0,
  kDeathOutOfMemory = 1,  // the signal came right after an allocation the system refused
};

struct WorkerControlPage {
  volatile uint32_t death_cause;
};

// The largest frame either side accepts: a document, or the records of a page's drawings.
inline constexpr uint32_t kMaxFrameBytes = uint32_t{0xFFFFFFFF} - 16;

enum class WorkerMessage : uint32_t {
  // Module to worker. The document messages are answered by nothing.
  kHoldDocument = 1,    // u64 id, the bytes: kept under the id, loaded at the first use
  kForgetDocument = 2,  // u64 id
  kRender = 3,          // u64 id, i32 page, f32 scale, u8 clip?, f32[4], u8 turns?, i32,
                        // i32 width, i32 height of the pixels planned
  kDrawings = 4,        // u64 id, i32 page, f32[6] display
  kResave = 5,          // the bytes of a document to load and save whole
  kEditor = 6,          // an editor operation (editor_requests.h)
  // Worker to module.
  kFailed = 100,      // u32 WorkerFailure, string message
  kRendered = 101,    // i32 width, i32 height, i32 stride, u8 in shared memory
  kDrawingsDone = 102,
  kResaved = 103,     // the saved bytes
  kEditorDone = 104,  // what the operation returns
};

// The operation of a kEditor request, after its kind; every editor document is named by the
// number the module gave it. Answered by kEditorDone (with the saved bytes for kSave) or kFailed.
enum class EditorOperation : uint32_t {
  kNew = 1,             // u64 id, i64 the time it was made (seconds since the epoch)
  kLoadBytes = 2,       // u64 id, bytes
  kLoadFileBytes = 3,   // u64 id, string path, bytes: the bytes of the file at path
  kClose = 4,           // u64 id
  kImportPages = 5,     // u64 id, u64 source, string range
  kSave = 6,            // u64 id
  kCleanContents = 7,   // u64 id, i32 page
  kInsertImage = 8,     // u64 id, i32 page, i32 width, i32 height, bytes rgba, f32[4] rect
  kCheckPlacement = 9,  // u64 id, i32 page, u64 source, i32 source page, f32[4] rect
  kLoadFileSealed = 10, // u64 id, string path, u64 size: the bytes of the file at path in the
                        // sealed file sent with the request (sealed_bytes.h)
};

enum class WorkerFailure : uint32_t {
  kFailed = 0,       // the call's own refusal: the message says why
  kOutOfMemory = 1,  // an allocation failed; the worker is to be replaced
  kOverBudget = 2,   // kPageOverBudget: more paths or dash arrays than are listed
};

// Writes one body into a growing byte buffer.
struct MessageWriter {
  std::vector<uint8_t> bytes;

  explicit MessageWriter(WorkerMessage kind) { put_u32(static_cast<uint32_t>(kind)); }
  void put_raw(const void* data, size_t size);
  void put_u8(uint8_t value) { put_raw(&value, 1); }
  void put_u32(uint32_t value) { put_raw(&value, 4); }
  void put_i32(int32_t value) { put_raw(&value, 4); }
  void put_u64(uint64_t value) { put_raw(&value, 8); }
  void put_f32(float value) { put_raw(&value, 4); }
  // u32 length, then the bytes.
  void put_bytes(std::span<const uint8_t> data);
  void put_string(std::string_view text);
};

// Reads one body; every read is bounded, and a read past the end leaves `ok` false and returns
// zeros.
struct MessageReader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool ok = true;

  explicit MessageReader(std::span<const uint8_t> body) : bytes(body) {}
  bool get_raw(void* data, size_t size);
  uint8_t get_u8();
  uint32_t get_u32();
  int32_t get_i32();
  uint64_t get_u64();
  float get_f32();
  std::span<const uint8_t> get_bytes();  // a view into the body
  std::string get_string();
  WorkerMessage kind() { return static_cast<WorkerMessage>(get_u32()); }
};

// Writes the whole frame of `message`, then `tail` as the rest of its body (bytes too large to
// copy into the message first), retrying on interruption and short writes; false when the other
// end is gone. Never raises SIGPIPE. `passed`, when not -1, is a file descriptor sent with the
// frame's first byte.
bool send_frame(int fd, const MessageWriter& message, std::span<const uint8_t> tail = {},
                int passed = -1);

// The worker's blocking read of one frame; false at the end of the stream or on an error.
// `passed` receives the file descriptor sent with the frame, or -1 (any other sent with it is
// closed); the caller owns it.
bool receive_frame(int fd, std::vector<uint8_t>& body, int& passed);

// The body of a failure answer.
MessageWriter failure_message(WorkerFailure failure, std::string_view text);

// A page's drawings after kDrawingsDone: the dash arrays once each, then the records, each stroke
// naming its dash array by number, so that strokes sharing one array still share it.
void put_page_drawings(MessageWriter& message, const PageDrawings& drawings);
bool get_page_drawings(MessageReader& message, PageDrawings& drawings);

}  // namespace PelPdfium
