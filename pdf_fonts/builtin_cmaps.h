// The predefined CMaps carried in the library, expanded into Unicode maps on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

struct PelCMapRange {
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t out;
};

struct PelCMapMultiRange {
  std::uint32_t low;
  std::uint32_t out;  // index into the value pool: a count n, then n values
};

struct PelBuiltinCMap {
  const char* name;
  const char* usecmap_name;
  std::uint32_t range_count;
  const PelCMapRange* ranges;
  std::uint32_t extended_range_count;
  const PelCMapRange* extended_ranges;
  std::uint32_t multi_count;
  const PelCMapMultiRange* multi;
  std::uint32_t pool_count;
  const std::int32_t* pool;
  std::int32_t wmode;
};

struct PelBuiltinCMapEntry {
  const char* name;
  const PelBuiltinCMap* cmap;
};

extern const PelBuiltinCMapEntry kBuiltinCMapTable[];
extern const std::size_t kBuiltinCMapCount;

CodeToUnicodeMap expand_builtin_cmap(const PelBuiltinCMap& cmap);
// The expanded CMap of that name, or an empty map; the reference stays valid for the process.
const CodeToUnicodeMap& find_builtin_cmap(std::string_view name);
// Registry-Ordering of a CID font -> its CID-to-Unicode map, or an empty map.
const CodeToUnicodeMap& builtin_unicode_map_for_collection(std::string_view collection);

}  // namespace PelExtract
