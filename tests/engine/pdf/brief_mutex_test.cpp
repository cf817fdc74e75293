#include "pdf/brief_mutex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace PelExtract {
namespace {

// Threads that keep the lock for a moment (the spinners then give up and sleep) and threads that
// take it back to back (they find it held by each other while spinning): no increment is lost in
// either, and try_lock fails while the lock is held.
TEST(BriefMutex, ExcludesWhetherWaitersSpinOrSleep) {
  for (const int hold : {0, 2000}) {
    PelBriefMutex mutex;
    std::int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
          std::lock_guard lock(mutex);
          const std::int64_t seen = counter;
          for (volatile int k = 0; k < hold; k = k + 1) {
          }
          counter = seen + 1;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, 8 * 2000) << hold;
  }
  PelBriefMutex mutex;
  std::unique_lock held(mutex);
  std::thread([&] { EXPECT_FALSE(mutex.try_lock()); }).join();
  held.unlock();
  std::thread([&] {
    ASSERT_TRUE(mutex.try_lock());
    mutex.unlock();
  }).join();
}

}  // namespace
}  // namespace PelExtract
