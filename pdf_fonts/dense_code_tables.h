// A font's widths and Unicode mappings as tables indexed by code, for the codes the font lists:
// text showing reads one entry per glyph instead of looking each glyph up in two hash maps. Every
// answer is the one the maps give; codes outside a table are looked up in the maps.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelDenseCodes {
  struct Entry {
    float width = 0.0f;  // NaN where the width map lists none
    const std::vector<std::int32_t>* unicode = nullptr;  // null where the Unicode map has none
  };
  std::int32_t first = 0;  // the code of slot 0
  // Per code from `first`: 0 for a code neither map lists, else 1 + its entry. Fonts list codes
  // sparsely (a subset's CIDs): two bytes a code, the entries only for the codes listed.
  std::vector<std::uint16_t> slots;
  std::vector<Entry> entries;
  bool has_widths = false;  // the font has a width map without NaN widths
  bool has_unicode = false;
  bool has_default_width = false;  // the width map's kDefaultWidthKey entry
  float default_width = 0.0f;
  // The maps the entries point into, kept alive with them.
  std::shared_ptr<const CodeWidthMap> width_map;
  std::shared_ptr<const CodeToUnicodeMap> unicode_map;
};

// Font resource name -> dense tables, beside the other per-font maps of a page or form.
using FontDenseCodes = std::unordered_map<std::string, std::shared_ptr<const PelDenseCodes>>;

// The tables of a font's maps (either may be null); none when neither map suits a table.
std::shared_ptr<const PelDenseCodes> make_dense_codes(std::shared_ptr<const CodeWidthMap> widths,
                                                      std::shared_ptr<const CodeToUnicodeMap> unicode);

// The tables of every font named in `widths` or `unicode_maps`, made once per pair of maps in the
// document and shared by every page and form that uses the font.
FontDenseCodes collect_dense_codes(PelPdfDocument& document, const FontWidthMaps& widths,
                                   const FontUnicodeMaps& unicode_maps);

// The width of `code` when the tables decide it (as the width map would: the code's own width, or
// the map's default width for a code it does not list); false leaves it to the maps.
inline bool dense_width(const PelDenseCodes* dense, std::int32_t code, float& width) {
  if (dense == nullptr || !dense->has_widths) return false;
  const auto index = static_cast<std::uint32_t>(code) - static_cast<std::uint32_t>(dense->first);
  if (index >= dense->slots.size()) return false;
  if (const std::uint16_t slot = dense->slots[index]; slot != 0) {
    const float listed = dense->entries[slot - 1u].width;
    if (!std::isnan(listed)) {
      width = listed;
      return true;
    }
  }
  if (!dense->has_default_width) return false;
  width = dense->default_width;
  return true;
}

// The Unicode map's entry for `code` (null: none) when the tables hold the code; false leaves it
// to the map.
inline bool dense_unicode(const PelDenseCodes* dense, std::int32_t code,
                          const std::vector<std::int32_t>*& mapping) {
  if (dense == nullptr || !dense->has_unicode) return false;
  const auto index = static_cast<std::uint32_t>(code) - static_cast<std::uint32_t>(dense->first);
  if (index >= dense->slots.size()) return false;
  const std::uint16_t slot = dense->slots[index];
  mapping = slot == 0 ? nullptr : dense->entries[slot - 1u].unicode;
  return true;
}

}  // namespace PelExtract
