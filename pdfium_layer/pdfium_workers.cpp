#include "pdfium_layer/pdfium_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "pdf/limits.h"
#include "pdf/parallel_jobs.h"
#include "pdfium_layer/shipped_folder.h"

extern char** environ;

namespace PelPdfium {

namespace {

constexpr uint64_t kMaxDefaultAddressSpace = uint64_t{4} << 30;
// Documents a worker keeps loaded; the least recently used goes first.
constexpr size_t kDocumentsPerWorker = 8;

using Clock = std::chrono::steady_clock;

struct Worker {
  pid_t pid = -1;
  int socket = -1;
  int memory = -1;  // the shared memory file: control page, then pixels
  // The pixel part of `memory`, mapped here once and kept: copying out of a mapping whose pages
  // are in place costs half what reading the file does (the kernel copies a page at a time).
  const uint8_t* pixels = nullptr;
  size_t pixels_mapped = 0;
  uint64_t address_space = 0;
  std::vector<uint64_t> documents;  // held, the most recently used last
  std::vector<uint64_t> to_forget;  // dropped while the worker was busy
  uint64_t home_of_last = 0;        // the document of its last call
  std::thread::id last_thread;      // the thread of its last call
  uint64_t last_taken = 0;          // when it was last taken (Pool::calls)
  bool busy = false;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable idle;
  std::vector<std::unique_ptr<Worker>> workers;
  size_t most = 2;
  WorkerLimits limits;
  uint64_t calls = 0;  // workers taken so far
};

void before_fork();
void after_fork_in_parent();
void after_fork_in_child();

Pool& pool() {
  static Pool* made = [] {
    auto* made_pool = new Pool;  // never destroyed: workers may be in use at exit
    made_pool->most = std::max<size_t>(2, PelExtract::usable_cpus());
    made_pool->limits = default_worker_limits();
    ::pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    return made_pool;
  }();
  return *made;
}

std::atomic<uint64_t> next_document_id{1};

void unmap_pixels(Worker& worker) {
  if (worker.pixels) ::munmap(const_cast<uint8_t*>(worker.pixels), worker.pixels_mapped);
  worker.pixels = nullptr;
  worker.pixels_mapped = 0;
}

void close_worker_files(Worker& worker) {
  unmap_pixels(worker);
  if (worker.socket >= 0) ::close(worker.socket);
  if (worker.memory >= 0) ::close(worker.memory);
  worker.socket = worker.memory = -1;
}

// Ends the worker (if it still runs), collects it, and returns its wait status.
int end_worker(Worker& worker) {
  int status = 0;
  if (worker.pid > 0) {
    ::kill(worker.pid, SIGKILL);
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close_worker_files(worker);
  const uint64_t limit = worker.address_space;
  worker = Worker{};
  worker.address_space = limit;
  worker.busy = true;
  return status;
}

// How the worker died, once its socket closed: collected, and the control page read.
WorkerCall worker_death(Worker& worker) {
  WorkerCall call;
  uint32_t cause = kDeathUnknown;
  if (worker.memory >= 0 && ::pread(worker.memory, &cause, sizeof cause, 0) != sizeof cause)
    cause = kDeathUnknown;
  int status = 0;
  if (worker.pid > 0) {
    while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
    }
    worker.pid = -1;
  }
  end_worker(worker);
  if (cause == kDeathOutOfMemory) {
    call.end = CallEnd::kOutOfMemory;
  } else if (WIFSIGNALED(status)) {
    call.end = CallEnd::kSignalled;
    call.signal_number = WTERMSIG(status);
  } else {
    call.end = CallEnd::kExited;
    call.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return call;
}

bool start_worker(Worker& worker, uint64_t address_space, std::string& error) {
  const std::string program = worker_program_path();
  if (program.empty()) {
    error = "cannot start the pdfium worker: the module's own folder cannot be found";
    return false;
  }
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    error = std::string("socketpair: ") + std::strerror(errno);
    return false;
  }
  const int memory = ::memfd_create("pellura-pdfium-pixels", MFD_CLOEXEC);
  if (memory < 0 || ::ftruncate(memory, kControlPageBytes) != 0) {
    error = std::string("memfd_create: ") + std::strerror(errno);
    ::close(sockets[0]);
    ::close(sockets[1]);
    if (memory >= 0) ::close(memory);
    return false;
  }
  posix_spawn_file_actions_t files;
  ::posix_spawn_file_actions_init(&files);
  ::posix_spawn_file_actions_adddup2(&files, sockets[1], kWorkerSocketFd);
  ::posix_spawn_file_actions_adddup2(&files, memory, kWorkerSharedMemoryFd);
  ::posix_spawn_file_actions_addclosefrom_np(&files, kWorkerSharedMemoryFd + 1);
  // The worker starts with no signal blocked or ignored, whatever the host set for itself.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string limit = std::to_string(address_space);
  char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(limit.c_str()),
                       nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &files, &attributes, arguments, environ);
  ::posix_spawn_file_actions_destroy(&files);
  ::posix_spawnattr_destroy(&attributes);
  ::close(sockets[1]);
  if (spawned != 0) {
    error = "cannot start " + program + ": " + std::strerror(spawned);
    ::close(sockets[0]);
    ::close(memory);
    return false;
  }
  worker.pid = pid;
  worker.socket = sockets[0];
  worker.memory = memory;
  worker.address_space = address_space;
  worker.documents.clear();
  worker.to_forget.clear();
  return true;
}

enum class Wait { kReady, kTimedOut, kClosed };

// Reads exactly `size` bytes by `deadline`.
Wait read_by(int fd, uint8_t* data, size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Wait::kTimedOut;
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<int64_t>(left.count() + 1, 1 << 30)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Wait::kClosed;
    if (ready == 0) continue;
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return Wait::kClosed;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return Wait::kReady;
}

Wait receive_by(int fd, std::vector<uint8_t>& body, Clock::time_point deadline) {
  uint32_t length = 0;
  Wait wait = read_by(fd, reinterpret_cast<uint8_t*>(&length), sizeof length, deadline);
  if (wait != Wait::kReady) return wait;
  if (length > kMaxFrameBytes) return Wait::kClosed;
  body.resize(length);
  return read_by(fd, body.data(), length, deadline);
}

bool holds_document(const Worker& worker, uint64_t document_id) {
  return document_id != 0 && std::find(worker.documents.begin(), worker.documents.end(),
                                        document_id) != worker.documents.end();
}

// An idle worker for a call on `document_id` from this thread, or null: the worker whose last
// call was on the document, else one holding it; else the worker of this thread's last call while
// it has room for another document; else a new worker while the pool has room; else the idle one
// taken least recently. A thread going through many documents so keeps to one worker (each worker
// started costs milliseconds, and pdfium's start in it), and threads working at once get workers
// of their own: a worker given back a moment ago is likely to be asked for again by its thread,
// which would then have to load its document into another.
Worker* idle_worker_for(Pool& shared, uint64_t document_id) {
  Worker* holding = nullptr;
  Worker* threads_own = nullptr;
  Worker* least_recent = nullptr;
  const std::thread::id thread = std::this_thread::get_id();
  for (auto& worker : shared.workers) {
    if (worker->busy) continue;
    if (worker->pid > 0 && worker->address_space != shared.limits.address_space) {
      end_worker(*worker);  // started under another limit
      worker->busy = false;
    }
    if (holds_document(*worker, document_id)) {
      if (worker->home_of_last == document_id) return worker.get();
      if (!holding) holding = worker.get();
    }
    if (worker->pid > 0 && worker->last_thread == thread &&
        worker->documents.size() < kDocumentsPerWorker)
      threads_own = worker.get();
    if (!least_recent || worker->last_taken < least_recent->last_taken)
      least_recent = worker.get();
  }
  if (holding) return holding;
  if (threads_own) return threads_own;
  if (shared.workers.size() < shared.most) {
    shared.workers.push_back(std::make_unique<Worker>());
    return shared.workers.back().get();
  }
  return least_recent;
}

// A worker of the pool for this thread, marked busy (idle_worker_for); waits for one when all
// are busy.
Worker& take_worker(uint64_t document_id) {
  Pool& shared = pool();
  std::unique_lock lock(shared.mutex);
  for (;;) {
    if (Worker* chosen = idle_worker_for(shared, document_id)) {
      chosen->busy = true;
      chosen->home_of_last = document_id;
      chosen->last_thread = std::this_thread::get_id();
      chosen->last_taken = ++shared.calls;
      return *chosen;
    }
    shared.idle.wait(lock);
  }
}

void give_back(Worker& worker) {
  Pool& shared = pool();
  {
    std::lock_guard lock(shared.mutex);
    worker.busy = false;
  }
  shared.idle.notify_one();
}

bool send_forget(Worker& worker, uint64_t id) {
  MessageWriter forget(WorkerMessage::kForgetDocument);
  forget.put_u64(id);
  return send_frame(worker.socket, forget);
}

// Sends what the worker must know before the request: documents dropped meanwhile, and the
// document the request reads. False when the worker is gone. The pool's lock guards the lists
// only: a document's bytes go to the worker without it, so that threads handing documents to
// workers of their own do so at once.
bool prepare_worker(Worker& worker, const WorkerDocument* document) {
  std::vector<uint64_t> dropped;
  bool send_document = false;
  {
    std::lock_guard lock(pool().mutex);
    dropped.swap(worker.to_forget);
    auto& held = worker.documents;
    const auto found = document ? std::find(held.begin(), held.end(), document->id) : held.end();
    if (found != held.end()) {
      held.erase(found);
      held.push_back(document->id);
    } else if (document) {
      if (held.size() >= kDocumentsPerWorker) {
        dropped.push_back(held.front());
        held.erase(held.begin());
      }
      held.push_back(document->id);
      send_document = true;
    }
  }
  for (uint64_t id : dropped) {
    if (!send_forget(worker, id)) return false;
  }
  if (!send_document) return true;
  // The bytes go from the document's own memory (put_bytes's layout: the length, then them).
  MessageWriter hold(WorkerMessage::kHoldDocument);
  hold.put_u64(document->id);
  hold.put_u32(static_cast<uint32_t>(document->bytes.size()));
  return document->bytes.size() <= kMaxFrameBytes &&
         send_frame(worker.socket, hold, document->bytes);
}

// One request and its answer on `worker`, taken for this call. On kDone the answer's body, its
// kind read, is handed to `on_answer` while the worker (and its pixels) is still this call's.
// `meanwhile`, when given, runs once the request is sent, while the worker works; its time is not
// counted against the call's limit. Should it throw, the worker (whose answer is not read) is
// ended.
template <class OnAnswer>
WorkerCall run_on(Worker& worker, const WorkerDocument* document, const MessageWriter& request,
                  std::span<const uint8_t> tail, int passed, double seconds, OnAnswer&& on_answer,
                  const std::function<void()>& meanwhile = {}) {
  WorkerCall call;
  call.seconds = seconds;
  {
    std::lock_guard lock(pool().mutex);
    call.address_space = pool().limits.address_space;
  }
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(seconds));
  if (worker.pid <= 0) {
    std::string error;
    if (!start_worker(worker, call.address_space, error)) {
      call.end = CallEnd::kFailed;
      call.message = error;
      return call;
    }
  }
  call.address_space = worker.address_space;
  std::vector<uint8_t> body;
  Wait wait = Wait::kClosed;
  if (prepare_worker(worker, document) && send_frame(worker.socket, request, tail, passed)) {
    if (meanwhile) {
      const auto began = Clock::now();
      try {
        meanwhile();
      } catch (...) {
        end_worker(worker);
        throw;
      }
      deadline += Clock::now() - began;
    }
    wait = receive_by(worker.socket, body, deadline);
  }
  if (wait == Wait::kTimedOut) {
    end_worker(worker);
    call.end = CallEnd::kTimedOut;
    return call;
  }
  if (wait == Wait::kClosed) {
    const WorkerCall death = worker_death(worker);
    call.end = death.end;
    call.signal_number = death.signal_number;
    call.exit_status = death.exit_status;
    return call;
  }
  MessageReader answer(body);
  if (answer.kind() == WorkerMessage::kFailed) {
    const auto failure = static_cast<WorkerFailure>(answer.get_u32());
    call.message = answer.get_string();
    if (failure == WorkerFailure::kOutOfMemory) {
      end_worker(worker);  // its memory may be held by what the failure left
      call.end = CallEnd::kOutOfMemory;
    } else {
      call.end = failure == WorkerFailure::kOverBudget ? CallEnd::kOverBudget : CallEnd::kFailed;
    }
  } else if (!on_answer(answer, worker)) {
    end_worker(worker);
    call.end = CallEnd::kFailed;
    call.message = "malformed answer from pdfium's worker";
  }
  return call;
}

// run_on with a worker of the pool.
template <class OnAnswer>
WorkerCall exchange(const WorkerDocument* document, const MessageWriter& request, double seconds,
                    OnAnswer&& on_answer, const std::function<void()>& meanwhile = {}) {
  struct Taken {
    Worker& worker;
    ~Taken() { give_back(worker); }
  } taken{take_worker(document ? document->id : 0)};
  return run_on(taken.worker, document, request, {}, -1, seconds, on_answer, meanwhile);
}

// The editor documents live in a worker of their own, outside the pool: an import reads one
// editor document from another, so all of them must be in one process. What made the open ones
// is kept, to be replayed into the next worker when one ends.
struct EditorWorker {
  std::mutex mutex;
  Worker worker;
  struct Step {
    uint64_t group = 0;
    MessageWriter request{WorkerMessage::kEditor};
    std::vector<uint8_t> tail;  // the rest of the request's body (a document's bytes)
    OwnedFd sealed;             // the sealed file sent with it (a document's bytes)
  };
  std::vector<Step> steps;
  // Documents joined by imports share a group; a group's steps go when its last document closes.
  std::unordered_map<uint64_t, uint64_t> group_of;
  std::unordered_map<uint64_t, int64_t> open_in_group;
};

EditorWorker& editor_worker() {
  static EditorWorker* made = new EditorWorker;  // never destroyed: calls may run at exit
  return *made;
}

// A child made by fork shares the parent's workers' sockets: it forgets them (the parent goes on
// using them) and starts its own, where the editor documents are made again from their steps.
// The locks are taken in the order the calls take them, so that none is held by a thread the
// child does not have.
void before_fork() {
  editor_worker().mutex.lock();
  pool().mutex.lock();
}

void after_fork_in_parent() {
  pool().mutex.unlock();
  editor_worker().mutex.unlock();
}

void forget_in_child(Worker& worker) {
  close_worker_files(worker);
  worker = Worker{};
}

void after_fork_in_child() {
  for (auto& worker : pool().workers) forget_in_child(*worker);
  forget_in_child(editor_worker().worker);
  pool().mutex.unlock();
  editor_worker().mutex.unlock();
}

// Starts a worker and makes the open documents again. False when a step fails: the worker is
// ended and the next call tries again.
bool replay_editor_steps(EditorWorker& editors) {
  for (const EditorWorker::Step& step : editors.steps) {
    const WorkerCall call = run_on(editors.worker, nullptr, step.request, step.tail,
                                   step.sealed.fd, call_seconds(worker_limits(), 0),
                                   [](MessageReader&, const Worker&) { return true; });
    if (call.end == CallEnd::kDone || call.end == CallEnd::kFailed) continue;
    end_worker(editors.worker);
    return false;
  }
  return true;
}

void join_groups(EditorWorker& editors, uint64_t into, uint64_t from) {
  if (into == from) return;
  for (auto& [document, group] : editors.group_of) {
    if (group == from) group = into;
  }
  for (EditorWorker::Step& step : editors.steps) {
    if (step.group == from) step.group = into;
  }
  editors.open_in_group[into] += editors.open_in_group[from];
  editors.open_in_group.erase(from);
}

// Keeps the step that changed `id` (and read `source`, when not 0) for replay.
void keep_editor_step(EditorWorker& editors, MessageWriter&& request, std::vector<uint8_t>&& tail,
                      OwnedFd&& sealed, uint64_t id, uint64_t source, bool closes) {
  auto [entry, made] = editors.group_of.emplace(id, id);
  if (made) editors.open_in_group[id] += 1;
  uint64_t group = entry->second;
  if (source != 0 && editors.group_of.contains(source))
    join_groups(editors, group, editors.group_of.at(source));
  group = editors.group_of.at(id);
  editors.steps.push_back({group, std::move(request), std::move(tail), std::move(sealed)});
  if (!closes) return;
  editors.group_of.erase(id);
  if (--editors.open_in_group[group] > 0) return;
  editors.open_in_group.erase(group);
  std::erase_if(editors.steps, [&](const EditorWorker::Step& step) { return step.group == group; });
}

// Reads `size` bytes of pixels from the worker's file, where no mapping can be made.
bool read_pixels_from_file(const Worker& worker, uint8_t* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(worker.memory, into + done, size - done,
                                static_cast<off_t>(kControlPageBytes + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// Copies the `size` bytes of pixels the worker answered with. The worker waits for its next
// request meanwhile, so the file does not change under the copy; its size is checked first, as a
// mapping read past the file's end would end this process (SIGBUS) where a short read fails. A
// process whose address space is too tight for the mapping beside the result reads the file.
bool read_pixels(Worker& worker, uint8_t* into, size_t size) {
  struct stat file{};
  if (::fstat(worker.memory, &file) != 0 || file.st_size < 0 ||
      static_cast<uint64_t>(file.st_size) < kControlPageBytes + uint64_t{size})
    return false;
  // Mapped again when the file grew past the mapping, or shrank far below it (the worker gives
  // back the memory of a large page): no stale mapping holds address space.
  constexpr size_t kKeptSlack = size_t{64} << 20;
  const size_t whole = static_cast<size_t>(file.st_size) - kControlPageBytes;
  if (size > worker.pixels_mapped || worker.pixels_mapped > whole + kKeptSlack) {
    unmap_pixels(worker);
    void* mapped = ::mmap(nullptr, whole, PROT_READ, MAP_SHARED | MAP_POPULATE, worker.memory,
                          static_cast<off_t>(kControlPageBytes));
    if (mapped == MAP_FAILED) return read_pixels_from_file(worker, into, size);
    worker.pixels = static_cast<const uint8_t*>(mapped);
    worker.pixels_mapped = whole;
  }
  std::memcpy(into, worker.pixels, size);
  return true;
}

std::string signal_name(int signal_number) {
  const char* abbreviation = ::sigabbrev_np(signal_number);
  const char* description = ::sigdescr_np(signal_number);
  std::string name = "signal " + std::to_string(signal_number);
  if (abbreviation) name += std::string(" (SIG") + abbreviation + (description ? std::string(", ") + description : "") + ")";
  return name;
}

std::string mebibytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

WorkerLimits default_worker_limits() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  WorkerLimits limits;
  limits.address_space = kMaxDefaultAddressSpace;
  if (pages > 0 && page_size > 0) {
    const uint64_t half = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 2;
    limits.address_space = std::min(limits.address_space, half);
  }
  return limits;
}

WorkerLimits worker_limits() {
  std::lock_guard lock(pool().mutex);
  return pool().limits;
}

void set_worker_limits(const WorkerLimits& limits) {
  std::lock_guard lock(pool().mutex);
  pool().limits = limits;
}

double call_seconds(const WorkerLimits& limits, int64_t page_pixels) {
  if (limits.seconds) return *limits.seconds;
  return PelExtract::kRenderMaxSeconds +
         PelExtract::kRenderSecondsPerMegapixel * static_cast<double>(page_pixels) / 1e6;
}

std::string worker_failure_text(const WorkerCall& call, std::string_view what,
                                std::optional<int32_t> page) {
  std::string text = std::string(what) + " failed";
  if (page) text += " on page " + std::to_string(*page);
  text += ": ";
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%g s", call.seconds);
  switch (call.end) {
    case CallEnd::kDone:
      return text;
    case CallEnd::kFailed:
    case CallEnd::kOverBudget:
      return text + call.message;
    case CallEnd::kOutOfMemory:
      return text + "pdfium ran out of memory: its worker's address space is limited to " +
             mebibytes(call.address_space);
    case CallEnd::kTimedOut:
      return text + "pdfium passed the time limit of " + seconds + " and its worker was ended";
    case CallEnd::kSignalled:
      return text + "pdfium's worker was ended by " + signal_name(call.signal_number);
    case CallEnd::kExited:
      return text + "pdfium's worker exited with status " + std::to_string(call.exit_status);
  }
  return text;
}

uint64_t new_worker_document_id() { return next_document_id.fetch_add(1); }

void forget_worker_document(uint64_t id) {
  Pool& shared = pool();
  std::lock_guard lock(shared.mutex);
  for (auto& worker : shared.workers) {
    auto& held = worker->documents;
    const auto found = std::find(held.begin(), held.end(), id);
    if (found == held.end()) continue;
    held.erase(found);
    // An idle worker is told at once, so that it frees the document now; a busy one before its
    // next request.
    if (worker->busy || !send_forget(*worker, id)) worker->to_forget.push_back(id);
  }
}

std::string worker_program_path() {
  const std::string folder = own_binary_folder();
  return folder.empty() ? folder : folder + "pellura_core.libs/" + kWorkerProgramName;
}

WorkerCall render_in_worker(const WorkerDocument& document, const RenderRequest& request,
                            int64_t page_pixels, RenderTarget target, RenderedBitmap& out) {
  out = RenderedBitmap{};
  MessageWriter message(WorkerMessage::kRender);
  message.put_u64(document.id);
  message.put_i32(request.page_index);
  message.put_f32(request.scale);
  message.put_u8(request.clip ? 1 : 0);
  for (float value : request.clip.value_or(RenderClip{})) message.put_f32(value);
  message.put_u8(request.quarter_turns ? 1 : 0);
  message.put_i32(request.quarter_turns.value_or(0));
  message.put_i32(target.data ? target.size.width : 0);
  message.put_i32(target.data ? target.size.height : 0);
  const double seconds = call_seconds(worker_limits(), page_pixels);
  return exchange(&document, message, seconds, [&](MessageReader& answer, Worker& worker) {
    RenderedBitmap bitmap;
    bitmap.width = answer.get_i32();
    bitmap.height = answer.get_i32();
    bitmap.stride = answer.get_i32();
    if (!answer.ok || bitmap.width < 0 || bitmap.height < 0 || bitmap.stride != bitmap.width * 4)
      return false;
    const size_t size = static_cast<size_t>(bitmap.stride) * static_cast<size_t>(bitmap.height);
    uint8_t* into = nullptr;
    if (target.data && target.size.width == bitmap.width && target.size.height == bitmap.height) {
      into = target.data;
      bitmap.in_target = true;
    } else {
      bitmap.samples.resize(size);
      into = bitmap.samples.data();
    }
    if (size > 0 && !read_pixels(worker, into, size)) return false;
    out = std::move(bitmap);
    return true;
  });
}

WorkerCall drawings_in_worker(const WorkerDocument& document, int32_t page_index,
                              const DisplayMatrix& display, const std::function<void()>& meanwhile,
                              PageDrawings& out) {
  out = PageDrawings{};
  MessageWriter message(WorkerMessage::kDrawings);
  message.put_u64(document.id);
  message.put_i32(page_index);
  for (float value : display) message.put_f32(value);
  return exchange(
      &document, message, call_seconds(worker_limits(), 0),
      [&](MessageReader& answer, const Worker&) { return get_page_drawings(answer, out); },
      meanwhile);
}

WorkerCall resave_in_worker(std::span<const uint8_t> bytes, std::vector<uint8_t>& saved) {
  saved.clear();
  MessageWriter message(WorkerMessage::kResave);
  message.put_bytes(bytes);
  return exchange(nullptr, message, call_seconds(worker_limits(), 0),
                  [&](MessageReader& answer, const Worker&) {
                    const std::span<const uint8_t> got = answer.get_bytes();
                    saved.assign(got.begin(), got.end());
                    return answer.ok;
                  });
}

uint64_t new_editor_id() { return next_document_id.fetch_add(1); }

WorkerCall editor_call(MessageWriter request, const EditorCallEffect& effect,
                       std::vector<uint8_t>* saved, std::vector<uint8_t> tail, OwnedFd sealed) {
  EditorWorker& editors = editor_worker();
  std::lock_guard lock(editors.mutex);
  {
    std::lock_guard pool_lock(pool().mutex);
    if (editors.worker.pid > 0 && editors.worker.address_space != pool().limits.address_space)
      end_worker(editors.worker);
  }
  if (editors.worker.pid <= 0 && !editors.steps.empty() && !replay_editor_steps(editors)) {
    WorkerCall call;
    call.end = CallEnd::kFailed;
    call.message = "pdfium's worker could not make the editor documents again";
    return call;
  }
  const WorkerCall call = run_on(editors.worker, nullptr, request, tail, sealed.fd,
                                 call_seconds(worker_limits(), 0),
                                 [&](MessageReader& answer, const Worker&) {
                                   if (!saved) return true;
                                   const std::span<const uint8_t> got = answer.get_bytes();
                                   saved->assign(got.begin(), got.end());
                                   return answer.ok;
                                 });
  if (call.end == CallEnd::kDone && effect.changes) {
    keep_editor_step(editors, std::move(request), std::move(tail), std::move(sealed), effect.id,
                     effect.source, effect.closes);
  }
  return call;
}

}  // namespace PelPdfium
