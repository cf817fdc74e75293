#include "pdf_fonts/glyph_list.h"

#include <algorithm>
#include <limits>
#include <span>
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

}  // namespace

std::uint32_t glyph_list_code_point(std::string_view name) {
  const std::span<const PelGlyphListPair> pairs(kGlyphListPairs, kGlyphListPairCount);
  const auto hit = std::lower_bound(pairs.begin(), pairs.end(), name,
                                    [](const PelGlyphListPair& pair, std::string_view wanted) {
                                      return std::string_view(pair.name) < wanted;
                                    });
  return hit != pairs.end() && std::string_view(hit->name) == name ? hit->code_point : 0;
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
