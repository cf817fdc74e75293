#include "pdf_fonts/glyph_list.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string_view>

#include "pdf_fonts/font_maps.h"

#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Reads an all-hex text; -1 when a byte is not a hexadecimal digit.
std::int64_t read_hex(std::string_view text) {
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = hex_digit_or_none(static_cast<uint8_t>(c));
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Reads an all-decimal, non-empty text; -1 when a byte is not a digit or the value passes int32.
std::int64_t read_decimal(std::string_view text) {
  if (text.empty()) return -1;
  std::int64_t value = 0;
  for (char c : text) {
    if (!is_decimal_digit(c)) return -1;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return -1;
  }
  return value;
}

std::int32_t ligature_code_point(std::string_view name) {
  if (name == "f_i" || name == "fi") return 0xFB01;
  if (name == "f_l" || name == "fl") return 0xFB02;
  if (name == "f_f_i" || name == "ffi") return 0xFB03;
  if (name == "f_f_l" || name == "ffl") return 0xFB04;
  return 0;
}

// Slots of the index of names: a power of two about four times the list's names, so that a lookup
// ends after a slot or two.
constexpr std::size_t kGlyphListSlots = 16384;

// Each slot holds one more than the index of a pair, 0 when empty; a name hashes to a slot and
// passes to the next while it is taken. The index is filled once, in place: about 0.13 ms and no
// allocation, where a map of the names took 0.4 to 0.5 ms that the first page of every worker of
// a whole-document read waited for, and a lookup takes about a third less time than in the map.
struct GlyphListIndex {
  std::array<std::uint16_t, kGlyphListSlots> slots{};
};

std::size_t glyph_list_slot(std::string_view name) {
  return std::hash<std::string_view>{}(name) & (kGlyphListSlots - 1);
}

const GlyphListIndex& glyph_list_index() {
  static const GlyphListIndex index = [] {
    GlyphListIndex built;
    // Half the slots at most stay taken, so that every lookup meets an empty slot.
    const std::size_t count = std::min(kGlyphListPairCount, kGlyphListSlots / 2);
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t slot = glyph_list_slot(kGlyphListPairs[i].name);
      while (built.slots[slot] != 0) slot = (slot + 1) & (kGlyphListSlots - 1);
      built.slots[slot] = static_cast<std::uint16_t>(i + 1);
    }
    return built;
  }();
  return index;
}

}  // namespace

std::uint32_t glyph_list_code_point(std::string_view name) {
  const GlyphListIndex& index = glyph_list_index();
  for (std::size_t slot = glyph_list_slot(name);; slot = (slot + 1) & (kGlyphListSlots - 1)) {
    const std::uint16_t taken = index.slots[slot];
    if (taken == 0) return 0;
    const PelGlyphListPair& pair = kGlyphListPairs[taken - 1];
    if (std::string_view(pair.name) == name) return pair.code_point;
  }
}

std::int32_t glyph_name_to_unicode(std::string name) {
  if (name.empty()) return 0;
  if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  if (const std::int32_t ligature = ligature_code_point(name)) return ligature;
  if (const auto underscore = name.find('_'); underscore != std::string::npos && name[0] != 'f') {
    name.resize(underscore);
  }
  if (name.empty()) return 0;

  if (const std::uint32_t listed = glyph_list_code_point(name)) return static_cast<std::int32_t>(listed);

  const std::string_view view(name);
  if (view.size() >= 7 && view.starts_with("uni")) {
    const std::int64_t value = read_hex(view.substr(3, 4));
    if (value >= 1) return static_cast<std::int32_t>(value);
  }
  if (view.size() >= 5 && view[0] == 'u' && view.size() - 1 <= 6) {
    const std::int64_t value = read_hex(view.substr(1));
    if (value >= 1) return static_cast<std::int32_t>(value);
  }
  if (view.size() >= 2 && view[0] == 'a') {
    const std::int64_t value = read_decimal(view.substr(1));
    if (value >= 0) return static_cast<std::int32_t>(value);
  }
  if (view.size() >= 2 && view[0] == 'g' && is_decimal_digit(view[1])) {
    const std::int64_t value = read_decimal(view.substr(1));
    return value >= 0 ? static_cast<std::int32_t>(value) : 0;
  }
  const std::int64_t value = read_decimal(view);
  return value >= 0 ? static_cast<std::int32_t>(value) : 0;
}

std::vector<std::int32_t> glyph_name_to_unicode_sequence(std::string_view name) {
  std::vector<std::int32_t> values;
  if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.empty()) return values;
  if (name.find('_') == std::string_view::npos || ligature_code_point(name) != 0) {
    const std::int32_t value = glyph_name_to_unicode(std::string(name));
    if (value > 0 && is_unicode_scalar(value)) values.push_back(value);
    return values;
  }
  while (!name.empty()) {
    const auto underscore = name.find('_');
    const std::string_view component = name.substr(0, underscore);
    if (!component.empty()) {
      const std::int32_t value = glyph_name_to_unicode(std::string(component));
      if (value > 0 && is_unicode_scalar(value)) values.push_back(value);
    }
    if (underscore == std::string_view::npos) break;
    name.remove_prefix(underscore + 1);
  }
  return values;
}

}  // namespace PelExtract
