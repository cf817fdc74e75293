// The module's side of the pdfium workers: a pool of worker processes (worker_main.cpp), each
// started with posix_spawn under an address-space limit, each call under a deadline. A call that
// passes a limit, or a worker that dies, ends that worker alone; the next call starts another.
// Calls on several threads run in several workers at once. A worker keeps the documents it was
// given (a few, the most recently used) so that later calls on them do not load them again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/path_paint_patterns.h"
#include "pdfium_layer/page_drawings.h"
#include "pdfium_layer/page_render.h"
#include "pdfium_layer/sealed_bytes.h"
#include "pdfium_layer/worker_protocol.h"

namespace PelPdfium {

inline constexpr const char* kWorkerProgramName = "pellura_pdfium_worker";

struct WorkerLimits {
  // Bytes of address space each worker may map: its own program, pdfium and the documents it
  // holds included.
  uint64_t address_space = 0;
  // Seconds a call may take; absent: a render gets 30 s and 1 s more per million pixels of the
  // page at its scale, any other call 30 s.
  std::optional<double> seconds;
};

// The smaller of 4 GiB and half the machine's memory, and no fixed time.
WorkerLimits default_worker_limits();
WorkerLimits worker_limits();
// Applies to every call made after it; workers started under another address-space limit are
// replaced.
void set_worker_limits(const WorkerLimits& limits);

// The seconds a call gets: a render of `page_pixels` pixels, or (0) any other call.
double call_seconds(const WorkerLimits& limits, int64_t page_pixels);

enum class CallEnd {
  kDone,
  kFailed,       // refused by the worker: `message` says why
  kOverBudget,   // kPageOverBudget: more paths or dash arrays than are listed
  kOutOfMemory,  // the worker ran out of address space, and was ended
  kTimedOut,     // the deadline passed, and the worker was ended
  kSignalled,    // the worker died of `signal_number`
  kExited,       // the worker ended of itself (`exit_status`)
};

struct WorkerCall {
  CallEnd end = CallEnd::kDone;
  std::string message;
  int signal_number = 0;
  int exit_status = 0;
  double seconds = 0;          // the time limit the call ran under
  uint64_t address_space = 0;  // the address-space limit its worker ran under
};

// "<what> failed on page N: <why>", naming the limit passed or the signal; for a call that ended
// otherwise than kDone.
std::string worker_failure_text(const WorkerCall& call, std::string_view what,
                                std::optional<int32_t> page);

// A document as the workers know it: a number no other document of the process has, and its
// bytes, sent to a worker the first time that worker serves it. The bytes never change.
struct WorkerDocument {
  uint64_t id = 0;
  std::span<const uint8_t> bytes;
};
uint64_t new_worker_document_id();
// The workers drop the document (closed, or its caches cleared).
void forget_worker_document(uint64_t id);

// render_page_into in a worker, under the time limit of a render of `page_pixels` (the whole
// page at the request's scale, whatever the clip). The pixels are copied into `target` when the
// render's size is its size (`out.in_target`), else into `out.samples`.
WorkerCall render_in_worker(const WorkerDocument& document, const RenderRequest& request,
                            int64_t page_pixels, RenderTarget target, RenderedBitmap& out);

// load_page_drawings in a worker, without the pattern paints marked (apply_path_paints).
// `meanwhile` runs in this thread while the worker reads the page (its time is not counted
// against the limit); an exception from it ends that worker and is passed on.
WorkerCall drawings_in_worker(const WorkerDocument& document, int32_t page_index,
                              const DisplayMatrix& display, const std::function<void()>& meanwhile,
                              PageDrawings& out);

// resave_through_pdfium in a worker.
WorkerCall resave_in_worker(std::span<const uint8_t> bytes, std::vector<uint8_t>& saved);

// Editor documents (PdfiumEditorDoc) live in one worker of their own. Each is named by a number
// no other document of the process has.
uint64_t new_editor_id();

// What an editor request does to the documents: whether it changes document `id` (reading
// `source`, when not 0), and whether it closes it.
struct EditorCallEffect {
  uint64_t id = 0;
  uint64_t source = 0;
  bool changes = false;
  bool closes = false;
};

// Runs `request` (kEditor and its operation), then `tail` as the rest of its body, in the editor
// worker, `sealed` (when valid) sent with it; `saved` receives the bytes a kSave answers. A call
// that ends the worker leaves every editor document as it was before the call: the next call
// starts another worker and repeats in it the requests that made the open documents (kept as they
// were given, a document's bytes in the tail or the sealed file moved in, not copied).
WorkerCall editor_call(MessageWriter request, const EditorCallEffect& effect,
                       std::vector<uint8_t>* saved = nullptr, std::vector<uint8_t> tail = {},
                       OwnedFd sealed = {});

// The whole path of the worker program beside the module; empty when the module does not know
// its own folder.
std::string worker_program_path();

}  // namespace PelPdfium
