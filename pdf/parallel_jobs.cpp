/*
 * Spreads numbered jobs over std::thread workers that each pull the next index from one atomic
 * counter, with the calling thread working alongside them. The first exception is kept under a
 * mutex and rethrown once all threads have joined. usable_cpus counts the CPUs the affinity mask
 * allows, reading the mask into sets of doubling size.
 */
#include "pdf/parallel_jobs.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace PelExtract {

namespace {

constexpr size_t kAffinityFirstSetCpus = 1024;
constexpr size_t kAffinityMaxSetCpus = size_t{1} << 16;

}  // namespace

void run_parallel_jobs(size_t count, size_t threads, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto work = [&] {
    try {
      for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
      // Storing count makes every later fetch_add return count or more, so no thread starts
      // another job.
      next.store(count);
    }
  };
  std::vector<std::thread> pool;
  const size_t wanted = std::min(threads, count);
  for (size_t t = 1; t < wanted; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads already started take every job
    }
  }
  // The caller runs the same loop, so every job runs here when no thread was started.
  work();
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
}

size_t usable_cpus() {
  // The mask is read into sets of growing size: a machine of more CPUs than the default set
  // holds refuses the small one.
  for (size_t cpus = kAffinityFirstSetCpus; cpus <= kAffinityMaxSetCpus; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read && count > 0) return static_cast<size_t>(count);
    // EINVAL asks for a larger set; any other failure ends the search.
    if (!read && errno != EINVAL) break;
  }
  return std::thread::hardware_concurrency();
}

size_t usable_cpus_or(size_t fallback) {
  const size_t cpus = usable_cpus();
  return cpus > 0 ? cpus : fallback;
}

}  // namespace PelExtract
