/*
 * Tests worker_count, which picks a thread count from a job count and a reported hardware count,
 * and run_page_workers. run_page_workers calls a callback once for each page index on at most the
 * requested number of threads, the caller among them, and rethrows a job's exception only after
 * every thread has ended.
 */
#include "python_module/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace PelPython {
namespace {

TEST(WorkerPool, ThreadCount) {
  EXPECT_EQ(worker_count(10, 0), 4);  // no count reported
  EXPECT_EQ(worker_count(10, 8), 8);
  // The count never exceeds the number of jobs, and zero jobs need no workers.
  EXPECT_EQ(worker_count(3, 8), 3);
  EXPECT_EQ(worker_count(0, 8), 0);
}

TEST(WorkerPool, EveryJobRunsOnce) {
  std::vector<std::atomic<int>> runs(500);
  // Atomic counters let concurrent jobs count without a data race, and each must end at exactly 1.
  run_page_workers(500, [&](std::int32_t i) { runs[static_cast<std::size_t>(i)]++; });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  run_page_workers(0, [](std::int32_t) { FAIL() << "no job to run"; });
}

TEST(WorkerPool, CallerIsOneOfAtMostTheWorkersAsked) {
  for (const std::int32_t most : {1, 2, 3}) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    run_page_workers(
        64,
        [&](std::int32_t) {
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
          // The sleep keeps each job busy long enough for other threads to start, so any extra
          // thread would show up in the set.
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        },
        most);
    EXPECT_LE(threads.size(), static_cast<std::size_t>(most)) << most;
    // With one worker allowed, the only thread used is the caller itself.
    if (most == 1) {
      EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
    }
  }
}

TEST(WorkerPool, FailureIsRaisedOnTheCallerAfterEveryThreadEnded) {
  std::atomic<int> running{0};
  std::atomic<int> finished{0};
  const auto work = [&](std::int32_t i) {
    running++;
    if (i == 7) {
      running--;
      throw std::runtime_error("page 7 failed");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    finished++;
    running--;
  };
  try {
    run_page_workers(200, work);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "page 7 failed");
  }
  // A job that throws decrements running first, so zero here means no other job was still running.
  EXPECT_EQ(running.load(), 0);  // nothing still running when the error arrives
  // Fewer than 199 finished jobs shows that the other workers stop taking pages once one job
  // fails.
  EXPECT_LT(finished.load(), 199);  // the others stopped drawing pages
  // Other exception types, here std::bad_alloc, pass through unchanged.
  EXPECT_THROW(run_page_workers(3, [](std::int32_t) { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
}  // namespace PelPython
