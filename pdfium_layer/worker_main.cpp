// The pdfium worker: the one program of this project that runs pdfium's code. The module starts
// it with a stream socket and a shared memory file (worker_protocol.h) and the address-space
// limit to run under; it answers one request at a time until the socket closes. Whatever pdfium
// does to it (runs out of memory, crashes, never ends) ends this process alone: the module sees
// the socket close or its deadline pass and starts another worker.
#include <sys/mman.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "pdfium_layer/editor_document.h"
#include "pdfium_layer/editor_requests.h"
#include "pdfium_layer/held_document.h"
#include "pdfium_layer/call_failures.h"
#include "pdfium_layer/page_drawings.h"
#include "pdfium_layer/page_render.h"
#include "pdfium_layer/pdfium_library.h"
#include "pdfium_layer/sealed_bytes.h"
#include "pdfium_layer/worker_protocol.h"

namespace PelPdfium {

namespace {

WorkerControlPage* control_page = nullptr;

// A crash right after the system refused memory (errno of the crashing thread still says so) is
// reported as running out of memory: pdfium ends the process on a failed allocation.
void on_fatal_signal(int signal_number) {
  if (control_page && errno == ENOMEM) control_page->death_cause = kDeathOutOfMemory;
  std::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void watch_fatal_signals() {
  // The handler runs on a stack of its own: a crash may come from a stack that is full.
  static std::vector<char> alternate_stack(1 << 16);
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  ::sigaltstack(&stack, nullptr);
  struct sigaction action{};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGFPE})
    ::sigaction(signal_number, &action, nullptr);
}

// Runs under the address-space limit the module gave; a worker that dies of its limit leaves no
// core file the size of its address space. The address sanitizer's shadow memory alone passes any
// limit of a real program's size: under it the worker runs unlimited.
void limit_address_space(const char* argument) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
#if defined(__SANITIZE_ADDRESS__)
  (void)argument;
#else
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(argument, &end, 10);
  rlimit limit{};
  ::getrlimit(RLIMIT_AS, &limit);
  if (end != argument && *end == '\0' && bytes > 0 &&
      (limit.rlim_max == RLIM_INFINITY || bytes < limit.rlim_max)) {
    limit.rlim_cur = bytes;
  } else {
    limit.rlim_cur = limit.rlim_max;
  }
  ::setrlimit(RLIMIT_AS, &limit);
#endif
}

// The pixel part of the shared memory file, mapped here at the size of the last render.
struct SharedPixels {
  uint8_t* data = nullptr;
  size_t size = 0;

  // Pixels for `bytes`; null when the file cannot grow or be mapped.
  uint8_t* at_least(size_t bytes) {
    // A mapping far larger than the render is given back, so that one large page does not keep
    // its memory for the worker's life.
    constexpr size_t kKeptSlack = size_t{64} << 20;
    if (data && bytes <= size && size - bytes <= kKeptSlack) return data;
    if (data) ::munmap(data, size);
    data = nullptr;
    size = 0;
    const size_t wanted = std::max<size_t>(bytes, 4096);
    if (::ftruncate(kWorkerSharedMemoryFd, static_cast<off_t>(kControlPageBytes + wanted)) != 0)
      return nullptr;
    void* mapped = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_SHARED,
                          kWorkerSharedMemoryFd, static_cast<off_t>(kControlPageBytes));
    if (mapped == MAP_FAILED) return nullptr;
    data = static_cast<uint8_t*>(mapped);
    size = wanted;
    return data;
  }
};

// A document's bytes stay in the frame they came in: a file of megabytes is not copied again.
struct KeptDocument {
  KeptDocument(std::vector<uint8_t> frame_body, std::span<const uint8_t> bytes_in_frame)
      : frame(std::move(frame_body)), held(kMemoryDocumentPath, bytes_in_frame) {}
  std::vector<uint8_t> frame;  // declared first: the held document reads its bytes in place
  HeldPdfiumDocument held;
};

struct WorkerState {
  std::unordered_map<uint64_t, std::unique_ptr<KeptDocument>> documents;
  SharedPixels pixels;
  EditorDocuments editors;
};

KeptDocument* kept_document(WorkerState& state, uint64_t id) {
  const auto found = state.documents.find(id);
  return found == state.documents.end() ? nullptr : found->second.get();
}

MessageWriter answer_failure(const std::string& error) {
  if (error == kOutOfMemory) return failure_message(WorkerFailure::kOutOfMemory, error);
  if (error == kPageOverBudget) return failure_message(WorkerFailure::kOverBudget, error);
  return failure_message(WorkerFailure::kFailed, error);
}

MessageWriter render(WorkerState& state, MessageReader& request) {
  KeptDocument* document = kept_document(state, request.get_u64());
  RenderRequest render;
  render.page_index = request.get_i32();
  render.scale = request.get_f32();
  const bool clipped = request.get_u8() != 0;
  RenderClip clip{};
  for (float& value : clip) value = request.get_f32();
  if (clipped) render.clip = clip;
  const bool turned = request.get_u8() != 0;
  const int32_t turns = request.get_i32();
  if (turned) render.quarter_turns = turns;
  RenderSize planned;
  planned.width = request.get_i32();
  planned.height = request.get_i32();
  // The module's deadline ends the call: pdfium is not asked to stop on its own (a time within
  // the clock's range, which no deadline reaches).
  render.time_limit = 1e6;
  if (!request.ok || !document) return answer_failure("malformed render request");

  RenderTarget target;
  const size_t planned_bytes = size_t{4} * static_cast<size_t>(std::max(planned.width, 0)) *
                               static_cast<size_t>(std::max(planned.height, 0));
  if (planned_bytes > 0) {
    target.data = state.pixels.at_least(planned_bytes);
    if (!target.data) return answer_failure(kOutOfMemory);
    target.size = planned;
  }
  RenderedBitmap bitmap;
  std::string error;
  if (!render_page_into(document->held, render, target, bitmap, &error))
    return answer_failure(error);
  if (!bitmap.in_target && !bitmap.samples.empty()) {
    uint8_t* shared = state.pixels.at_least(bitmap.samples.size());
    if (!shared) return answer_failure(kOutOfMemory);
    std::memcpy(shared, bitmap.samples.data(), bitmap.samples.size());
  }
  MessageWriter answer(WorkerMessage::kRendered);
  answer.put_i32(bitmap.width);
  answer.put_i32(bitmap.height);
  answer.put_i32(bitmap.stride);
  return answer;
}

MessageWriter drawings(WorkerState& state, MessageReader& request) {
  KeptDocument* document = kept_document(state, request.get_u64());
  const int32_t page_index = request.get_i32();
  DisplayMatrix display{};
  for (float& value : display) value = request.get_f32();
  if (!request.ok || !document) return answer_failure("malformed drawings request");
  // The module marks the pattern paints (apply_path_paints) from its own scan of the content,
  // made while this runs.
  const PageDrawings found = load_page_drawings(document->held, page_index, display);
  MessageWriter answer(WorkerMessage::kDrawingsDone);
  put_page_drawings(answer, found);
  return answer;
}

MessageWriter resave(MessageReader& request) {
  const std::span<const uint8_t> bytes = request.get_bytes();
  if (!request.ok) return answer_failure("malformed re-save request");
  std::vector<uint8_t> saved;
  if (!resave_through_pdfium(bytes, saved)) return answer_failure("pdfium cannot re-save it");
  MessageWriter answer(WorkerMessage::kResaved);
  answer.put_bytes(saved);
  return answer;
}

// Keeps the document of a kHoldDocument request, whose bytes stay in `body` (moved from).
void hold_document(WorkerState& state, std::vector<uint8_t>& body) {
  MessageReader request(body);
  request.kind();
  const uint64_t id = request.get_u64();
  const std::span<const uint8_t> bytes = request.get_bytes();
  if (!request.ok) return;
  // A vector's move keeps its buffer, and the view into it with it.
  state.documents[id] = std::make_unique<KeptDocument>(std::move(body), bytes);
  body = {};
}

// The answer to one request, read by `request` from `body` (which an editor load keeps), with the
// file descriptor that came with it (which an editor load takes); false for a request that is
// answered by nothing.
bool handle(WorkerState& state, MessageReader& request, std::vector<uint8_t>& body,
            OwnedFd& passed, MessageWriter& answer) {
  switch (request.kind()) {
    case WorkerMessage::kHoldDocument:
      return false;  // hold_document, which takes the frame's body
    case WorkerMessage::kForgetDocument:
      state.documents.erase(request.get_u64());
      return false;
    case WorkerMessage::kRender:
      answer = render(state, request);
      return true;
    case WorkerMessage::kDrawings:
      answer = drawings(state, request);
      return true;
    case WorkerMessage::kResave:
      answer = resave(request);
      return true;
    case WorkerMessage::kEditor:
      answer = run_editor_request(state.editors, request, body, passed);
      return true;
    default:
      answer = answer_failure("unknown request");
      return true;
  }
}

// The worker never outlives the process it serves: when the module's end of the socket closes, a
// thread of its own ends the worker, even inside a long pdfium call. (The parent-death signal
// would come when the thread that started the worker ends, not the process.)
void end_with_the_module() {
  std::thread([] {
    pollfd watched{kWorkerSocketFd, POLLRDHUP, 0};
    while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
    }
    std::_Exit(0);
  }).detach();
}

int serve() {
  void* control = ::mmap(nullptr, kControlPageBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
                         kWorkerSharedMemoryFd, 0);
  if (control != MAP_FAILED) control_page = static_cast<WorkerControlPage*>(control);
  std::string load_error;
  const bool loaded = load_pdfium_library(&load_error);
  WorkerState state;
  std::vector<uint8_t> body;
  int received = -1;
  while (receive_frame(kWorkerSocketFd, body, received)) {
    OwnedFd passed(received);
    MessageReader request(body);
    const WorkerMessage kind = MessageReader(body).kind();
    MessageWriter answer(WorkerMessage::kFailed);
    bool answered = false;
    bool out_of_memory = false;
    if (!loaded) {
      answer = failure_message(WorkerFailure::kFailed, "Cannot load libpdfium.so: " + load_error);
      answered = kind != WorkerMessage::kHoldDocument && kind != WorkerMessage::kForgetDocument;
    } else {
      try {
        // pdfium goes on after many of its allocations fail, drawing the page without what it
        // could not make (an image, a mask, a whole layer): a call during which the system refused
        // memory (which leaves its errno) answers as out of memory, never with such a page.
        errno = 0;
        if (kind == WorkerMessage::kHoldDocument)
          hold_document(state, body);
        else
          answered = handle(state, request, body, passed, answer);
        if (answered && errno == ENOMEM) {
          answer = failure_message(WorkerFailure::kOutOfMemory, kOutOfMemory);
          out_of_memory = true;
        }
      } catch (const std::bad_alloc&) {
        answer = failure_message(WorkerFailure::kOutOfMemory, kOutOfMemory);
        answered = out_of_memory = true;
      }
    }
    if (answered && !send_frame(kWorkerSocketFd, answer)) return 0;
    // What ran out of memory may have left pdfium's state half-made: the module replaces this
    // worker, and it ends here rather than serve another call.
    if (out_of_memory) return 0;
  }
  return 0;
}

}  // namespace

}  // namespace PelPdfium

int main(int argc, char** argv) {
  PelPdfium::end_with_the_module();
  PelPdfium::limit_address_space(argc >= 2 ? argv[1] : "");
  PelPdfium::watch_fatal_signals();
  // Exits without running pdfium's shutdown: the process's end frees everything it held.
  std::_Exit(PelPdfium::serve());
}
