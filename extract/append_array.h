#pragma once
// An array of plain records that only grows at its end. It grows through realloc, which extends
// a block where it lies or, for a large one, remaps its pages: the records already written are
// then neither copied nor touched again, where a vector writes every record once more into fresh
// memory on each doubling. The indexes of a large page hold hundreds of thousands of records.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace PelExtract {

template <class T>
struct PelAppendArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  T* items = nullptr;
  std::size_t count = 0;
  std::size_t room = 0;

  PelAppendArray() = default;
  PelAppendArray(const PelAppendArray& other) { *this = other; }
  PelAppendArray& operator=(const PelAppendArray& other) {
    if (this != &other) {
      count = 0;
      reserve(other.count);
      if (other.count != 0) std::memcpy(items, other.items, other.count * sizeof(T));
      count = other.count;
    }
    return *this;
  }
  PelAppendArray(PelAppendArray&& other) noexcept
      : items(std::exchange(other.items, nullptr)),
        count(std::exchange(other.count, 0)),
        room(std::exchange(other.room, 0)) {}
  PelAppendArray& operator=(PelAppendArray&& other) noexcept {
    if (this != &other) {
      std::free(items);
      items = std::exchange(other.items, nullptr);
      count = std::exchange(other.count, 0);
      room = std::exchange(other.room, 0);
    }
    return *this;
  }
  ~PelAppendArray() { std::free(items); }

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](std::size_t i) { return items[i]; }
  const T& operator[](std::size_t i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
  T& back() { return items[count - 1]; }

  // Keeps the memory for the records added next.
  void clear() { count = 0; }

  void reserve(std::size_t wanted) {
    if (wanted <= room) return;
    if (wanted > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* grown = std::realloc(items, wanted * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    items = static_cast<T*>(grown);
    room = wanted;
  }

  void push_back(const T& item) {
    if (count == room) reserve(room < 16 ? 16 : room * 2);
    items[count++] = item;
  }

  // Grows to `wanted` records, the new ones value-initialised.
  void resize(std::size_t wanted) {
    if (wanted > room) reserve(wanted > room * 2 ? wanted : room * 2);
    for (std::size_t i = count; i < wanted; ++i) items[i] = T{};
    count = wanted;
  }
};

}  // namespace PelExtract
