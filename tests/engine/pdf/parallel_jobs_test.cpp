#include "pdf/parallel_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace PelExtract;

TEST(ParallelJobs, EveryJobRunsOnceAndTheFirstErrorReachesTheCaller) {
  for (const size_t threads : {0, 1, 3, 64}) {
    std::vector<std::atomic<int>> runs(200);
    run_parallel_jobs(runs.size(), threads, [&](size_t i) { ++runs[i]; });
    for (const auto& count : runs) EXPECT_EQ(count.load(), 1) << threads;
  }
  run_parallel_jobs(0, 4, [](size_t) { FAIL() << "no job to run"; });

  // The error reaches the caller whatever thread met it; on one thread the jobs not yet taken
  // are skipped (on several, the others may have taken them all before the error is seen).
  for (const size_t threads : {1, 4}) {
    std::atomic<size_t> ran{0};
    EXPECT_THROW(run_parallel_jobs(1000, threads,
                                   [&](size_t i) {
                                     ++ran;
                                     if (i == 10) throw std::runtime_error("job 10");
                                   }),
                 std::runtime_error);
    if (threads == 1) {
      EXPECT_EQ(ran.load(), 11u);
    }
  }
}
