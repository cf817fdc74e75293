// Records that the worker threads of a whole-document read share by pointer and only read.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace PelExtract {

inline constexpr std::size_t kCacheLineBytes = 64;

// std::make_shared keeps the reference counts in front of the record, on the record's first
// cache line: every copy or release of a pointer by one thread (a page taking its fonts, a
// graphics state saved) then takes that line from the others, who read the record's table
// headers there for every glyph. Such records start and end on lines of their own.
template <class T>
struct alignas(kCacheLineBytes) PelLineApart {
  template <class... Args>
  explicit PelLineApart(std::in_place_t, Args&&... args) : value(std::forward<Args>(args)...) {}
  T value;
};

// std::make_shared<T>(args...), with the record apart from its reference counts.
template <class T, class... Args>
std::shared_ptr<T> make_shared_record(Args&&... args) {
  auto holder = std::make_shared<PelLineApart<std::remove_const_t<T>>>(
      std::in_place, std::forward<Args>(args)...);
  T* record = &holder->value;
  return std::shared_ptr<T>(std::move(holder), record);
}

}  // namespace PelExtract
