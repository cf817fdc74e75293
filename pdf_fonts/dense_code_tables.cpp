#include "pdf_fonts/dense_code_tables.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/shared_record.h"
#include "pdf_fonts/font_caches.h"

namespace PelExtract {
namespace {

// The lowest and highest code a map lists (character codes only: its negative keys are markers).
template <typename Map>
bool code_range(const Map* map, std::int64_t& low, std::int64_t& high, std::size_t& count) {
  if (map == nullptr) return false;
  bool any = false;
  for (const auto& [code, value] : *map) {
    if (code < 0) continue;
    low = any ? std::min<std::int64_t>(low, code) : code;
    high = any ? std::max<std::int64_t>(high, code) : code;
    any = true;
    ++count;
  }
  return any;
}

}  // namespace

std::shared_ptr<const PelDenseCodes> make_dense_codes(std::shared_ptr<const CodeWidthMap> widths,
                                                      std::shared_ptr<const CodeToUnicodeMap> unicode) {
  std::int64_t low = 0, high = -1;
  std::size_t count = 0;
  std::int64_t unicode_low = 0, unicode_high = -1;
  if (code_range(unicode.get(), unicode_low, unicode_high, count)) {
    low = unicode_low;
    high = unicode_high;
  }
  std::int64_t width_low = 0, width_high = -1;
  if (code_range(widths.get(), width_low, width_high, count)) {
    low = high < low ? width_low : std::min(low, width_low);
    high = std::max(high, width_high);
  }
  const std::int64_t span = high - low + 1;
  // A table two bytes a code for the span a font lists: a sparse one would cost more memory than
  // the lookups it saves.
  if (span < 1 || span > kDenseCodesMaxSpan ||
      span > static_cast<std::int64_t>(count) * kDenseCodesMaxSpread + kDenseCodesFreeSpan) {
    return nullptr;
  }
  auto dense = make_shared_record<PelDenseCodes>();
  dense->first = static_cast<std::int32_t>(low);
  dense->slots.assign(static_cast<std::size_t>(span), 0);
  auto entry_of = [&](std::int32_t code) -> PelDenseCodes::Entry& {
    std::uint16_t& slot = dense->slots[static_cast<std::size_t>(code - low)];
    if (slot == 0) {
      dense->entries.push_back({std::numeric_limits<float>::quiet_NaN(), nullptr});
      slot = static_cast<std::uint16_t>(dense->entries.size());
    }
    return dense->entries[slot - 1u];
  };
  if (widths) {
    // A listed width of NaN could not be told from an unlisted one: such a font keeps its map.
    dense->has_widths = std::none_of(widths->begin(), widths->end(),
                                     [](const auto& entry) { return std::isnan(entry.second); });
    for (const auto& [code, width] : *widths) {
      if (code >= 0) entry_of(code).width = width;
    }
    if (const auto it = widths->find(kDefaultWidthKey); it != widths->end()) {
      dense->has_default_width = true;
      dense->default_width = it->second;
    }
  }
  if (unicode) {
    dense->has_unicode = true;
    for (const auto& [code, mapping] : *unicode) {
      if (code >= 0) entry_of(code).unicode = &mapping;
    }
  }
  dense->width_map = std::move(widths);
  dense->unicode_map = std::move(unicode);
  return dense;
}

FontDenseCodes collect_dense_codes(PelPdfDocument& document, const FontWidthMaps& widths,
                                   const FontUnicodeMaps& unicode_maps) {
  using Maps = std::pair<std::shared_ptr<const CodeWidthMap>, std::shared_ptr<const CodeToUnicodeMap>>;
  std::unordered_map<std::string, Maps> fonts;
  for (const auto& [name, map] : widths) fonts[name].first = map;
  for (const auto& [name, map] : unicode_maps) fonts[name].second = map;
  PelFontCaches& caches = font_caches_of(document);
  FontDenseCodes result;
  for (auto& [name, maps] : fonts) {
    const auto key = std::make_pair(static_cast<const void*>(maps.first.get()),
                                    static_cast<const void*>(maps.second.get()));
    {
      std::lock_guard lock(caches.mutex);
      if (const auto hit = caches.dense_codes_cache.find(key); hit != caches.dense_codes_cache.end()) {
        if (hit->second) result.emplace(name, hit->second);
        continue;
      }
    }
    std::shared_ptr<const PelDenseCodes> made = make_dense_codes(maps.first, maps.second);
    std::lock_guard lock(caches.mutex);
    // The cache keeps the maps alive through the tables, so their addresses are never reused;
    // a font without tables keeps a null entry and its maps are held by the font caches.
    const auto& stored = caches.dense_codes_cache.emplace(key, std::move(made)).first->second;
    if (stored) result.emplace(name, stored);
  }
  return result;
}

}  // namespace PelExtract
