/*
 * Tests that thread_freetype_library hands each thread its own FT_Library, returns the same one on
 * repeated calls in that thread, and releases it when the thread ends, as counted by
 * live_freetype_libraries.
 */
#include "pdf_fonts/freetype_library.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace PelExtract {
namespace {

TEST(FreetypeLibrary, OnePerThreadAndReusedWithinIt) {
  FT_Library first = thread_freetype_library();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(thread_freetype_library(), first);

  FT_Library other = nullptr;
  std::thread worker([&] { other = thread_freetype_library(); });
  worker.join();
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, first);
}

TEST(FreetypeLibrary, ReleasedWhenItsThreadEnds) {
  // Creates this thread's library before the count, so the baseline already includes it and only
  // the workers' libraries could change the total.
  thread_freetype_library();
  const int before = live_freetype_libraries();
  // Many short-lived workers, as successive whole-document reads start them.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) workers.emplace_back([] { thread_freetype_library(); });
    for (auto& worker : workers) worker.join();
  }
  EXPECT_EQ(live_freetype_libraries(), before);
}

}  // namespace
}  // namespace PelExtract
