/*
 * Runs indexed jobs on std::thread workers plus the calling thread, all drawing indices from the
 * one counter in PoolState until the jobs run out or a failure is recorded. The first failure is
 * kept under the mutex and rethrown on the caller only after every started thread has been joined.
 */
#include "python_module/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pdf/parallel_jobs.h"

namespace PelPython {

namespace {

constexpr std::int32_t kDefaultWorkerCount = 4;
constexpr const char* kUnknownWorkerFailure = "A worker thread failed";

struct PoolState {
  std::atomic<std::int64_t> next_job{0};  // 64-bit: the threads draw past the last job
  std::atomic<bool> failed{false};
  std::mutex error_mutex;
  std::exception_ptr first_error;

  // A failure the runtime cannot describe (an exception of another C++ runtime leaves no
  // current exception) still fails the call.
  void record(std::exception_ptr error) {
    std::lock_guard lock(error_mutex);
    if (!first_error) {
      first_error = error ? std::move(error)
                          : std::make_exception_ptr(std::runtime_error(kUnknownWorkerFailure));
    }
    failed = true;
  }
};

void worker_loop(PoolState& state, std::int32_t jobs,
                 const std::function<void(std::int32_t)>& work) {
  try {
    // `failed` is checked before each new job, so after a failure no thread starts another job,
    // though jobs already running finish.
    for (std::int64_t i = state.next_job.fetch_add(1); i < jobs && !state.failed;
         i = state.next_job.fetch_add(1)) {
      work(static_cast<std::int32_t>(i));
    }
  } catch (...) {
    state.record(std::current_exception());
  }
}

}  // namespace

std::int32_t worker_count(std::int32_t jobs, unsigned hardware) {
  // For example, hardware 0 with 10 jobs gives 4 threads, hardware 8 with 3 jobs gives 3, and zero
  // or negative jobs give 0.
  const std::int64_t h = hardware < 1 ? kDefaultWorkerCount : static_cast<std::int64_t>(hardware);
  return static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(h, jobs)));
}

void run_page_workers(std::int32_t jobs, const std::function<void(std::int32_t)>& work,
                      std::int32_t most_workers) {
  // A most_workers below 1 counts as 1, so the calling thread still runs the jobs.
  const std::int32_t n = std::min(
      worker_count(jobs, static_cast<unsigned>(PelExtract::usable_cpus())), std::max(most_workers, 1));
  if (n == 0) return;
  PoolState state;
  std::vector<std::thread> threads;
  // The calling thread is the nth worker, so only n - 1 threads are started.
  threads.reserve(static_cast<std::size_t>(n - 1));
  for (std::int32_t t = 1; t < n; ++t) {
    try {
      threads.emplace_back(worker_loop, std::ref(state), jobs, std::cref(work));
    } catch (...) {
      // Recording sets `failed`, so the caller's own loop runs no job and the call fails once the
      // threads already started have ended.
      state.record(std::current_exception());
      break;
    }
  }
  worker_loop(state, jobs, work);
  for (std::thread& thread : threads) thread.join();
  if (state.failed) std::rethrow_exception(state.first_error);
}

}  // namespace PelPython
