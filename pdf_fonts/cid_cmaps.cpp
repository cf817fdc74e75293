#include "pdf_fonts/cid_cmaps.h"

#include <algorithm>

#include "pdf_fonts/codespace_ranges.h"

namespace PelExtract {
namespace {

// Bases nest at most a few deep in the published CMaps; the bound keeps a bad table from looping.
constexpr int kMaxUsecmapDepth = 8;

void add_code_cids(const PelCidCMap& cmap, int depth, CodeToUnicodeMap& map) {
  if (depth < kMaxUsecmapDepth && cmap.usecmap_name[0] != '\0') {
    if (const PelCidCMap* base = find_cid_cmap(cmap.usecmap_name)) add_code_cids(*base, depth + 1, map);
  }
  for (std::uint32_t i = 0; i < cmap.range_count; ++i) {
    const PelCidCMapRange& range = cmap.ranges[i];
    for (std::uint64_t code = range.low; code <= range.high; ++code) {
      map[static_cast<std::int32_t>(code)] = {static_cast<std::int32_t>(range.cid + (code - range.low))};
    }
  }
}

// The Unicode CMaps (UniGB-UTF16-H, UniJIS-UCS2-HW-V, ...) take the text's own code units as codes;
// their code spaces are those of the encoding their name gives. UTF-8 ones are not read as such.
PelCodeSpaceRanges unicode_cmap_codespace(std::string_view name) {
  if (!name.starts_with("Uni")) return {};
  if (name.find("-UTF16-") != std::string_view::npos) {
    return {{4, 0xD800DC00, 0xDBFFDFFF}, {2, 0x0000, 0xD7FF}, {2, 0xE000, 0xFFFF}};
  }
  if (name.find("-UCS2-") != std::string_view::npos) return {{2, 0x0000, 0xFFFF}};
  if (name.find("-UTF32-") != std::string_view::npos) return {{4, 0x00000000, 0x0010FFFF}};
  return {};
}

}  // namespace

const PelCidCMap* find_cid_cmap(std::string_view name) {
  const PelCidCMap* end = kCidCMaps + kCidCMapCount;
  const PelCidCMap* hit = std::lower_bound(kCidCMaps, end, name, [](const PelCidCMap& cmap, std::string_view key) {
    return std::string_view(cmap.name) < key;
  });
  return hit != end && std::string_view(hit->name) == name ? hit : nullptr;
}

CodeToUnicodeMap predefined_code_cids(std::string_view name) {
  CodeToUnicodeMap map;
  if (const PelCidCMap* cmap = find_cid_cmap(name)) add_code_cids(*cmap, 0, map);
  return map;
}

PelCodeSpaceRanges predefined_codespace_ranges(std::string_view name) {
  const PelCidCMap* cmap = find_cid_cmap(name);
  for (int depth = 0; cmap != nullptr && cmap->codespace_count == 0 && depth < kMaxUsecmapDepth; ++depth) {
    cmap = find_cid_cmap(cmap->usecmap_name);
  }
  if (cmap == nullptr) return unicode_cmap_codespace(name);
  PelCodeSpaceRanges ranges(cmap->codespace, cmap->codespace + cmap->codespace_count);
  sort_codespace_ranges(ranges);
  return ranges;
}

}  // namespace PelExtract
