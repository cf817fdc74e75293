/*
 * Looks up the generated CID CMaps by name and builds code-to-CID maps from them, adding each
 * CMap's base (usecmap) chain first so that its own ranges win. Built maps and the UTF-8 code
 * space are made once and shared under static storage. Unicode CMaps are recognised from their
 * names instead, and their codes are turned straight into characters by their encoding form.
 */
#include "pdf_fonts/cid_cmaps.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pdf/shared_record.h"
#include "pdf/utf8.h"
#include "pdf_fonts/codespace_ranges.h"

namespace PelExtract {
namespace {

// Bases nest at most a few deep in the published CMaps; the bound keeps a bad table from looping.
constexpr int kMaxUsecmapDepth = 8;

// The base is added first, so this CMap's own ranges overwrite its entries; past kMaxUsecmapDepth,
// further bases are dropped.
void add_code_cids(const PelCidCMap& cmap, int depth, CodeToUnicodeMap& map) {
  if (depth < kMaxUsecmapDepth && cmap.usecmap_name[0] != '\0') {
    if (const PelCidCMap* base = find_cid_cmap(cmap.usecmap_name)) add_code_cids(*base, depth + 1, map);
  }
  for (std::uint32_t i = 0; i < cmap.range_count; ++i) {
    const PelCidCMapRange& range = cmap.ranges[i];
    // A 64-bit counter lets a range ending at 0xFFFFFFFF stop instead of wrapping.
    for (std::uint64_t code = range.low; code <= range.high; ++code) {
      map[static_cast<std::int32_t>(code)] = {static_cast<std::int32_t>(range.cid + (code - range.low))};
    }
  }
}

// The code spaces of Adobe's UTF-8 CMaps, in the order the code readers try them.
const PelCodeSpaceRanges& utf8_codespace() {
  // Sorted as the code readers sort, so is_utf8_codespace can compare for equality against ranges
  // sorted the same way.
  static const PelCodeSpaceRanges ranges = [] {
    PelCodeSpaceRanges built = {
        {1, 0x00, 0x7F}, {2, 0xC080, 0xDFBF}, {3, 0xE08080, 0xEFBFBF}, {4, 0xF0808080, 0xF7BFBFBF}};
    sort_codespace_ranges(built);
    return built;
  }();
  return ranges;
}

// A UTF-8 sequence held as the number its bytes spell; 0 for a malformed or overlong one.
std::uint32_t utf8_code_character(std::uint32_t code) {
  std::string bytes;
  // Bytes are taken most significant first and leading zero bytes are dropped, while the last byte
  // is always kept; 0xC3A9 becomes C3 A9, which is U+00E9.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<char>((code >> shift) & 0xFF);
    if (!bytes.empty() || byte != 0 || shift == 0) bytes.push_back(byte);
  }
  const std::vector<std::uint32_t> points = decode_utf8(bytes, PelUtf8Check::kScalarValues);
  if (points.size() != 1) return 0;
  // Only the shortest form of a character spells it.
  std::string shortest;
  append_utf8(shortest, points[0]);
  // Any sequence that does not re-encode to the same bytes gives 0.
  return shortest == bytes ? points[0] : 0;
}

// The code spaces of the Unicode CMaps are those of the encoding their name gives.
PelCodeSpaceRanges unicode_cmap_codespace(std::string_view name) {
  switch (unicode_cmap_code_form(name)) {
    case PelUnicodeCodeForm::utf8:
      return utf8_codespace();
    case PelUnicodeCodeForm::utf16:
      // The four-byte surrogate-pair range comes first.
      return {{4, 0xD800DC00, 0xDBFFDFFF}, {2, 0x0000, 0xD7FF}, {2, 0xE000, 0xFFFF}};
    case PelUnicodeCodeForm::ucs2:
      return {{2, 0x0000, 0xFFFF}};
    case PelUnicodeCodeForm::utf32:
      return {{4, 0x00000000, 0x0010FFFF}};
    case PelUnicodeCodeForm::none:
      break;
  }
  return {};
}

bool is_surrogate(std::uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

}  // namespace

PelUnicodeCodeForm unicode_cmap_code_form(std::string_view cmap_name) {
  // The infixes are tried in this order, and the first that matches decides the form.
  if (!cmap_name.starts_with("Uni")) return PelUnicodeCodeForm::none;
  if (cmap_name.find("-UTF16-") != std::string_view::npos) return PelUnicodeCodeForm::utf16;
  if (cmap_name.find("-UCS2-") != std::string_view::npos) return PelUnicodeCodeForm::ucs2;
  if (cmap_name.find("-UTF32-") != std::string_view::npos) return PelUnicodeCodeForm::utf32;
  if (cmap_name.find("-UTF8-") != std::string_view::npos) return PelUnicodeCodeForm::utf8;
  return PelUnicodeCodeForm::none;
}

std::uint32_t unicode_code_character(PelUnicodeCodeForm form, std::uint32_t code) {
  // A four-byte code is a high surrogate followed by a low one. For 0xD83DDE00, (0x3D << 10) +
  // 0x200 + 0x10000 gives 0x1F600.
  if (form == PelUnicodeCodeForm::utf16 && code > 0xFFFF) {
    const std::uint32_t high = code >> 16;
    const std::uint32_t low = code & 0xFFFF;
    if (high < 0xD800 || high > 0xDBFF || low < 0xDC00 || low > 0xDFFF) return 0;
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
  }
  if (form == PelUnicodeCodeForm::utf8) code = utf8_code_character(code);
  if (form == PelUnicodeCodeForm::none || code > 0x10FFFF || is_surrogate(code)) return 0;
  if ((form == PelUnicodeCodeForm::ucs2 || form == PelUnicodeCodeForm::utf16) && code > 0xFFFF) return 0;
  return code;
}

bool is_utf8_codespace(const PelCodeSpaceRanges& ranges) { return ranges == utf8_codespace(); }

const PelCidCMap* find_cid_cmap(std::string_view name) {
  const PelCidCMap* end = kCidCMaps + kCidCMapCount;
  // lower_bound requires kCidCMaps to be sorted by name.
  const PelCidCMap* hit = std::lower_bound(kCidCMaps, end, name, [](const PelCidCMap& cmap, std::string_view key) {
    return std::string_view(cmap.name) < key;
  });
  return hit != end && std::string_view(hit->name) == name ? hit : nullptr;
}

std::shared_ptr<const CodeToUnicodeMap> predefined_code_cids(std::string_view name) {
  // Every unknown name gets this same empty map.
  static const auto empty = make_shared_record<const CodeToUnicodeMap>();
  static std::mutex built_mutex;
  static std::map<const PelCidCMap*, std::shared_ptr<const CodeToUnicodeMap>> built;
  const PelCidCMap* cmap = find_cid_cmap(name);
  if (cmap == nullptr) return empty;
  // Built under the lock: threads that want the same CMap wait for it rather than build it again.
  std::lock_guard lock(built_mutex);
  // operator[] inserts an empty pointer on first sight, and it is filled right below.
  std::shared_ptr<const CodeToUnicodeMap>& entry = built[cmap];
  if (entry == nullptr) {
    auto map = make_shared_record<CodeToUnicodeMap>();
    add_code_cids(*cmap, 0, *map);
    entry = std::move(map);
  }
  return entry;
}

PelCodeSpaceRanges predefined_codespace_ranges(std::string_view name) {
  const PelCidCMap* cmap = find_cid_cmap(name);
  // Follows the usecmap chain to the first CMap that declares code spaces; a name with no table
  // entry ends the walk with null.
  for (int depth = 0; cmap != nullptr && cmap->codespace_count == 0 && depth < kMaxUsecmapDepth; ++depth) {
    cmap = find_cid_cmap(cmap->usecmap_name);
  }
  // No table entry falls back to the Unicode code spaces, which are empty for a name that is not a
  // Unicode CMap.
  if (cmap == nullptr) return unicode_cmap_codespace(name);
  PelCodeSpaceRanges ranges(cmap->codespace, cmap->codespace + cmap->codespace_count);
  sort_codespace_ranges(ranges);
  return ranges;
}

}  // namespace PelExtract
