// A pool of standard threads that share out the pages of a document through one atomic counter.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace PelPython {

// Threads for `jobs` jobs: as many as the CPUs the process may run on (`hardware`, from
// usable_cpus; 4 when none is known), never more than the jobs.
std::int32_t worker_count(std::int32_t jobs, unsigned hardware);

// Runs work(i) for every i in 0..jobs-1 on worker_count threads (never more than `most_workers`),
// each drawing the next index from one shared counter. The calling thread is one of them: it
// starts the others, then draws jobs itself, so a call on one CPU starts no thread. Every started
// thread is joined before it returns. The first failure of any kind (an exception from a job,
// even one of another C++ runtime, or a thread that cannot be started) stops the drawing of
// further jobs and is rethrown on the calling thread once all threads have ended.
void run_page_workers(std::int32_t jobs, const std::function<void(std::int32_t)>& work,
                      std::int32_t most_workers = std::numeric_limits<std::int32_t>::max());

}  // namespace PelPython
