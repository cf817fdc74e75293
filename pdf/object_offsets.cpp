/*
 * Offsets are kept in a vector indexed by number, where kAbsent marks an empty slot, and in an
 * ordered map for negative numbers and numbers past the vector's range. The iterator walks the
 * map's negative entries, then the vector's held slots, then the map's remaining entries. count_
 * is kept up to date by every insert and erase across both.
 */
#include "pdf/object_offsets.h"

#include <algorithm>

namespace PelExtract {

PelObjectOffsets::const_iterator::const_iterator(const PelObjectOffsets* owner, size_t dense,
                                                 std::map<int32_t, uint64_t>::const_iterator sparse)
    : owner_(owner), dense_(dense), sparse_(sparse) {
  // Settling at once means a freshly made iterator already stands on a held entry, or equals
  // end().
  settle();
}

// Negative numbers (never an object's, but a map may be given them) come first, from the map;
// then the vector; then the rest of the map.
bool PelObjectOffsets::const_iterator::at_negative() const {
  return sparse_ != owner_->sparse_.end() && sparse_->first < 0;
}

void PelObjectOffsets::const_iterator::settle() {
  if (at_negative()) {
    entry_ = *sparse_;
    return;
  }
  const std::vector<uint64_t>& dense = owner_->dense_;
  while (dense_ < dense.size() && dense[dense_] == kAbsent) ++dense_;
  if (dense_ < dense.size()) {
    // Once both sources are used up, entry_ is left as it was, because end() is told apart by its
    // positions alone.
    entry_ = {static_cast<int32_t>(dense_), dense[dense_]};
  } else if (sparse_ != owner_->sparse_.end()) {
    entry_ = *sparse_;
  }
}

PelObjectOffsets::const_iterator& PelObjectOffsets::const_iterator::operator++() {
  // Only the source the current entry came from is advanced; settle then moves on to the next held
  // entry.
  if (at_negative()) {
    ++sparse_;
  } else if (dense_ < owner_->dense_.size()) {
    ++dense_;
  } else {
    ++sparse_;
  }
  settle();
  return *this;
}

PelObjectOffsets::PelObjectOffsets(const std::map<int32_t, uint64_t>& entries) {
  for (const auto& [number, offset] : entries) emplace(number, offset);
}

void PelObjectOffsets::limit_dense_numbers(uint64_t file_size) {
  // For a file of 1,048,576 bytes this gives 65,536 numbers; a file of 4,096 bytes gives 256,
  // which is raised to the floor of 1024.
  dense_limit_ = std::max(kMinDenseNumbers, file_size / kFileBytesPerDenseNumber);
}

PelObjectOffsets::const_iterator PelObjectOffsets::find(int32_t number) const {
  if (number >= 0 && static_cast<size_t>(number) < dense_.size()) {
    if (dense_[static_cast<size_t>(number)] == kAbsent) return end();
    // Starting the map part at its first non-negative key puts this iterator where one walked from
    // begin() would stand, so incrementing goes on into the rest of the map.
    return const_iterator(this, static_cast<size_t>(number), sparse_.lower_bound(0));
  }
  const auto at = sparse_.find(number);
  if (at == sparse_.end()) return end();
  // A negative number's entry is followed by the whole vector, so the index starts at 0; any other
  // map entry comes after the vector.
  return const_iterator(this, number < 0 ? 0 : dense_.size(), at);
}

PelObjectOffsets::const_iterator PelObjectOffsets::begin() const {
  return const_iterator(this, 0, sparse_.begin());
}

PelObjectOffsets::const_iterator PelObjectOffsets::end() const {
  return const_iterator(this, dense_.size(), sparse_.end());
}

int32_t PelObjectOffsets::highest() const {
  if (!sparse_.empty()) return sparse_.rbegin()->first;
  // The search walks down from the vector's end to its last held slot.
  for (size_t n = dense_.size(); n > 0; --n) {
    if (dense_[n - 1] != kAbsent) return static_cast<int32_t>(n - 1);
  }
  return 0;
}

bool PelObjectOffsets::emplace(int32_t number, uint64_t offset) {
  if (count(number) > 0) return false;
  insert_or_assign(number, offset);
  return true;
}

void PelObjectOffsets::insert_or_assign(int32_t number, uint64_t offset) {
  // An offset of UINT64_MAX leads nowhere in any file; it is kept as the last byte's.
  if (offset == kAbsent) offset = kAbsent - 1;
  if (is_dense(number)) {
    const auto index = static_cast<size_t>(number);
    // Growing fills the gap with kAbsent: adding 10 to a vector of 3 slots makes 11 slots, with 3
    // to 9 empty.
    if (index >= dense_.size()) dense_.resize(index + 1, kAbsent);
    // count_ rises only when the slot was empty, so replacing an offset leaves it unchanged.
    if (dense_[index] == kAbsent) ++count_;
    dense_[index] = offset;
    return;
  }
  if (sparse_.insert_or_assign(number, offset).second) ++count_;
}

void PelObjectOffsets::erase(int32_t number) {
  if (number >= 0 && static_cast<size_t>(number) < dense_.size()) {
    uint64_t& slot = dense_[static_cast<size_t>(number)];
    if (slot != kAbsent) --count_;
    // The vector never shrinks on erase, so numbers below its size keep resolving by index.
    slot = kAbsent;
    return;
  }
  count_ -= sparse_.erase(number);
}

void PelObjectOffsets::clear() {
  // Swapping with an empty vector gives its memory back.
  decltype(dense_)().swap(dense_);
  sparse_.clear();
  count_ = 0;
}

bool PelObjectOffsets::operator==(const PelObjectOffsets& other) const {
  // The counts are compared first as a quick reject; the walk then compares (number, offset) pairs
  // in iteration order, wherever each side stores them.
  return count_ == other.count_ && std::equal(begin(), end(), other.begin(), other.end());
}

}  // namespace PelExtract
