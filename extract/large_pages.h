#pragma once
// Storage for the large tables of a page that are read at random places (the repeat searches'
// cells, slots and bits): a block of kLargePagesBytes or more is asked for on pages of that size,
// so that a read seldom misses the processor's address cache and the block is faulted in a few
// large pieces where small pages would take one fault per 4 KiB.

#include <cstddef>
#include <new>

namespace PelExtract {

inline constexpr std::size_t kLargePagesBytes = std::size_t{2} << 20;

void* allocate_on_large_pages(std::size_t bytes);
void free_on_large_pages(void* block);

template <class T>
struct PelLargePagesAllocator {
  using value_type = T;
  PelLargePagesAllocator() = default;
  template <class U>
  PelLargePagesAllocator(const PelLargePagesAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_on_large_pages(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t) { free_on_large_pages(block); }
  template <class U>
  bool operator==(const PelLargePagesAllocator<U>&) const { return true; }
};

}  // namespace PelExtract
