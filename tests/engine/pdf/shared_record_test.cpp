#include "pdf/shared_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PelExtract {
namespace {

struct Counted {
  explicit Counted(int* alive, std::string text) : alive(alive), text(std::move(text)) { ++*alive; }
  ~Counted() { --*alive; }
  int* alive;
  std::string text;
};

// The record starts a cache line of its own (the reference counts lie before it), is built from
// the arguments, and lives exactly as long as the last pointer to it, weak pointers included.
TEST(SharedRecord, OwnLineAndOrdinaryLifetime) {
  int alive = 0;
  std::weak_ptr<const Counted> watch;
  {
    std::vector<std::shared_ptr<const Counted>> records;
    for (int i = 0; i < 5; ++i) {
      records.push_back(make_shared_record<const Counted>(&alive, "record " + std::to_string(i)));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(records.back().get()) % kCacheLineBytes, 0u);
      EXPECT_EQ(records.back()->text, "record " + std::to_string(i));
    }
    EXPECT_EQ(alive, 5);
    watch = records[2];
    std::shared_ptr<const Counted> kept = records[2];
    records.clear();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(watch.lock()->text, "record 2");
  }
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace PelExtract
