#pragma once
// Independent jobs of one call spread over threads: each job is taken once from a shared counter,
// and the first error of any job reaches the caller once every thread has ended.

#include <cstddef>
#include <functional>

namespace PelExtract {

// Runs job(0) .. job(count - 1) on at most `threads` threads, the calling thread among them (on
// it alone when no other can be started). After a job throws, the jobs not yet taken are skipped
// and the error is rethrown here.
void run_parallel_jobs(size_t count, size_t threads, const std::function<void(size_t)>& job);

// The CPUs this process may run on (its affinity mask: `taskset -c 0-1` gives 2, whatever the
// hardware holds), the hardware's threads when the mask cannot be read, 0 when neither is known.
size_t usable_cpus();
// usable_cpus(), or `fallback` when it is 0.
size_t usable_cpus_or(size_t fallback);

}  // namespace PelExtract
