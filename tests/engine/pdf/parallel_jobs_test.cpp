#include "pdf/parallel_jobs.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>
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

// Threads are counted from the CPUs the process may run on, not from the hardware: a process
// started under `taskset -c 0` runs one thread at a time however many CPUs the machine holds.
TEST(ParallelJobs, UsableCpusFollowTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const auto allowed = static_cast<size_t>(CPU_COUNT(&all));
  EXPECT_EQ(usable_cpus(), allowed);
  EXPECT_EQ(usable_cpus_or(99), allowed);
  // On a thread of its own, so that the test's thread keeps its mask whatever happens.
  std::thread pinned([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usable_cpus(), 1u);
  });
  pinned.join();
  EXPECT_EQ(usable_cpus(), allowed);
}
