/*
 * Turns the compact tables of the predefined CMaps into code-to-Unicode maps. Single-value ranges
 * are expanded first, then extended ranges, then multi-value entries from the value pool, and
 * later entries overwrite earlier ones for the same code. find_builtin_cmap expands each named
 * CMap once, under a mutex, and hands out references to the cached result.
 */
#include "pdf_fonts/builtin_cmaps.h"

#include <map>
#include <mutex>
#include <string>

namespace PelExtract {

namespace {

// Codes are capped at the int32 maximum so that they fit the map's keys.
constexpr std::uint32_t kLargestCode = 0x7FFFFFFF;

const CodeToUnicodeMap& empty_unicode_map() {
  static const CodeToUnicodeMap empty;
  return empty;
}

void expand_ranges(const PelCMapRange* ranges, std::uint32_t count, CodeToUnicodeMap& map) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const PelCMapRange& range = ranges[i];
    if (range.low > kLargestCode || range.high < range.low) continue;
    const std::uint32_t high = range.high > kLargestCode ? kLargestCode : range.high;
    // The loop breaks on reaching `high` rather than testing code <= high, so it never steps past
    // it. For example, low 0x20, high 0x22 and out 0x41 give 0x20→A, 0x21→B and 0x22→C.
    for (std::uint32_t code = range.low;; ++code) {
      const std::uint32_t value = range.out + (code - range.low);
      // Zero and non-scalar values are skipped, leaving that code unmapped.
      if (value >= 1 && is_unicode_scalar(value)) {
        map[static_cast<std::int32_t>(code)] = {static_cast<std::int32_t>(value)};
      }
      if (code == high) break;
    }
  }
}

}  // namespace

CodeToUnicodeMap expand_builtin_cmap(const PelBuiltinCMap& cmap) {
  CodeToUnicodeMap map;
  expand_ranges(cmap.ranges, cmap.range_count, map);
  expand_ranges(cmap.extended_ranges, cmap.extended_range_count, map);
  for (std::uint32_t i = 0; i < cmap.multi_count; ++i) {
    const PelCMapMultiRange& entry = cmap.multi[i];
    // pool[out] holds a count n followed by n values, so out + n + 1 must not exceed pool_count;
    // this is checked in 64 bits. For example, out 10 with n 2 needs pool_count of at least 13.
    if (entry.low > kLargestCode || entry.out >= cmap.pool_count) continue;
    const std::int32_t count = cmap.pool[entry.out];
    if (count <= 0 || std::uint64_t{entry.out} + static_cast<std::uint64_t>(count) + 1 > cmap.pool_count) continue;
    std::vector<std::int32_t> values;
    for (std::int32_t k = 1; k <= count; ++k) {
      const std::int32_t value = cmap.pool[entry.out + static_cast<std::uint32_t>(k)];
      if (value >= 1 && is_unicode_scalar(value)) values.push_back(value);
    }
    // A multi-value entry replaces any range value for that code.
    if (!values.empty()) map[static_cast<std::int32_t>(entry.low)] = std::move(values);
  }
  return map;
}

const CodeToUnicodeMap& find_builtin_cmap(std::string_view name) {
  // std::map nodes never move, so references handed out stay valid while later rows are added.
  static std::mutex cache_mutex;
  static std::map<std::string, CodeToUnicodeMap, std::less<>> cache;

  std::lock_guard lock(cache_mutex);
  if (const auto hit = cache.find(name); hit != cache.end()) return hit->second;
  for (std::size_t i = 0; i < kBuiltinCMapCount; ++i) {
    if (name == kBuiltinCMapTable[i].name) {
      // Expansion runs under the lock, so other lookups wait until it is done.
      const auto stored = cache.emplace(std::string(name), expand_builtin_cmap(*kBuiltinCMapTable[i].cmap));
      return stored.first->second;
    }
  }
  // Unknown names are not cached, so each such call scans the table again.
  return empty_unicode_map();
}

const CodeToUnicodeMap& builtin_unicode_map_for_collection(std::string_view collection) {
  if (collection == "Adobe-CNS1") return find_builtin_cmap("Adobe-CNS1-UCS2");
  if (collection == "Adobe-GB1") return find_builtin_cmap("Adobe-GB1-UCS2");
  // Adobe-Japan2 shares the Japan1 map.
  if (collection == "Adobe-Japan1" || collection == "Adobe-Japan2") return find_builtin_cmap("Adobe-Japan1-UCS2");
  if (collection == "Adobe-Korea1") return find_builtin_cmap("Adobe-Korea1-UCS2");
  return empty_unicode_map();
}

}  // namespace PelExtract
