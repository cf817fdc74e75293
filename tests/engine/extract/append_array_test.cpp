#include "extract/append_array.h"

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

struct Record {
  std::uint32_t number = 7;
  float x = 0.5f;
};

// Records written before the array grew, past the size of a block the allocator maps on its own,
// read back unchanged; copies and moves own their records, and growing by resize starts each new
// record as a default one.
TEST(AppendArray, KeepsItsRecordsAcrossGrowthCopiesAndMoves) {
  PelAppendArray<Record> records;
  constexpr std::uint32_t kCount = 300000;  // 2.4 MB of records
  for (std::uint32_t i = 0; i < kCount; ++i) records.push_back({i, float(i) * 0.25f});
  ASSERT_EQ(records.size(), kCount);
  PelAppendArray<Record> copy = records;
  copy[5].number = 99;
  EXPECT_EQ(records[5].number, 5u);
  PelAppendArray<Record> moved = std::move(records);
  EXPECT_TRUE(records.empty());
  for (std::uint32_t i = 0; i < kCount; i += 997) {
    ASSERT_EQ(moved[i].number, i);
    ASSERT_EQ(moved[i].x, float(i) * 0.25f);
  }
  moved.clear();
  moved.resize(3);
  EXPECT_EQ(moved[2].number, 7u);
  EXPECT_EQ(moved[2].x, 0.5f);
  copy = moved;
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[0].number, 7u);
}

}  // namespace
}  // namespace PelExtract
