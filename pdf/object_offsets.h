// Where each object's "N G obj" header stands, by object number. A document of 200,000 objects
// holds 200,000 entries for its whole life: numbers are dense in nearly every file, so the offsets
// are a vector indexed by number (8 bytes an entry, where an ordered map took about 64). Numbers
// beyond what the file's size allows for go to an ordered map instead, so that a table naming
// object 2,000,000,000 in a file of a kilobyte costs one entry, not gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace PelExtract {

class PelObjectOffsets {
 public:
  using Entry = std::pair<int32_t, uint64_t>;  // (object number, offset)

  // Entries in ascending number order, read-only.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    const_iterator() = default;
    const Entry& operator*() const { return entry_; }
    const Entry* operator->() const { return &entry_; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return dense_ == other.dense_ && sparse_ == other.sparse_;
    }

   private:
    friend class PelObjectOffsets;
    const_iterator(const PelObjectOffsets* owner, size_t dense,
                   std::map<int32_t, uint64_t>::const_iterator sparse);
    void settle();  // moves to the first entry at or after the position, loading it
    bool at_negative() const;

    const PelObjectOffsets* owner_ = nullptr;
    size_t dense_ = 0;  // index into owner_->dense_; 0 before it, its size once past it
    std::map<int32_t, uint64_t>::const_iterator sparse_;
    Entry entry_{0, 0};
  };

  PelObjectOffsets() = default;
  // The entries of an ordered map (tests and tools that set offsets by hand).
  PelObjectOffsets(const std::map<int32_t, uint64_t>& entries);  // NOLINT: implicit by design

  // Numbers below file_size / 16 (and at least the first kMinDenseNumbers) are kept in the
  // vector: its bytes stay within half the file's. Set before the first entry is added; entries
  // already held stay where they are.
  void limit_dense_numbers(uint64_t file_size);

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t count(int32_t number) const { return contains(number) ? 1 : 0; }
  // Whether the number is held, without making an iterator (reading a table of 200,000 entries
  // asks this twice an entry).
  bool contains(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < dense_.size()) {
      return dense_[static_cast<size_t>(number)] != kAbsent;
    }
    return sparse_.count(number) != 0;
  }
  const_iterator find(int32_t number) const;
  // The number's offset, or nothing.
  std::optional<uint64_t> offset_of(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < dense_.size()) {
      const uint64_t offset = dense_[static_cast<size_t>(number)];
      return offset == kAbsent ? std::nullopt : std::optional<uint64_t>(offset);
    }
    const auto at = sparse_.find(number);
    return at == sparse_.end() ? std::nullopt : std::optional<uint64_t>(at->second);
  }
  const_iterator begin() const;
  const_iterator end() const;
  // The highest number held; 0 when empty.
  int32_t highest() const;

  // Adds the entry unless the number is held already; whether it was added.
  bool emplace(int32_t number, uint64_t offset);
  // Adds or replaces the entry.
  void insert_or_assign(int32_t number, uint64_t offset);
  void erase(int32_t number);
  template <typename Predicate>
  void erase_if(Predicate predicate) {
    std::vector<int32_t> dropped;
    for (const Entry& entry : *this) {
      if (predicate(entry)) dropped.push_back(entry.first);
    }
    for (const int32_t number : dropped) erase(number);
  }
  void clear();
  // Returns the vector's spare capacity once no more entries are coming.
  void shrink_to_fit() { dense_.shrink_to_fit(); }

  bool operator==(const PelObjectOffsets& other) const;

 private:
  static constexpr uint64_t kAbsent = UINT64_MAX;
  static constexpr uint64_t kMinDenseNumbers = 1024;
  static constexpr uint64_t kFileBytesPerDenseNumber = 16;

  bool is_dense(int32_t number) const {
    return number >= 0 && (static_cast<uint64_t>(number) < dense_limit_ ||
                           static_cast<size_t>(number) < dense_.size());
  }

  std::vector<uint64_t> dense_;  // offset by number, kAbsent where none
  std::map<int32_t, uint64_t> sparse_;  // numbers outside the vector's range
  uint64_t dense_limit_ = kMinDenseNumbers;
  size_t count_ = 0;
};

}  // namespace PelExtract
