/*
 * Builds code-to-Unicode maps for simple fonts. The four standard glyph-name tables are turned
 * into code-point maps through glyph_name_to_unicode. A /Differences array, read straight from the
 * encoding dictionary's text, then overrides single codes by glyph name. Small helpers for Type3
 * fonts sit alongside.
 */
#include "pdf_fonts/encodings.h"

#include "pdf/dict_text.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/glyph_list.h"

namespace PelExtract {

namespace {

// The text whitespace set: SP HT LF VT FF CR.
bool is_text_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Glyph names end at delimiters as well as at whitespace, so "/A/B" yields two names.
bool ends_glyph_name(char c) {
  return is_text_space(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>';
}

}  // namespace

EncodingMap encoding_table_to_unicode(const PelGlyphNameTable& table) {
  EncodingMap map;
  for (std::int32_t code = 0; code < 256; ++code) {
    const char* name = table[static_cast<std::size_t>(code)];
    if (name == nullptr || *name == '\0') continue;
    const std::int32_t value = glyph_name_to_unicode(name);
    // A name that resolves to 0 or to a value outside the Unicode scalar range leaves the code
    // unmapped.
    if (value >= 1 && is_unicode_scalar(value)) map[code] = value;
  }
  return map;
}

const PelGlyphNameTable* base_encoding_names(std::string_view name) {
  if (name == "StandardEncoding") return &kStandardEncodingNames;
  if (name == "MacRomanEncoding") return &kMacRomanEncodingNames;
  if (name == "MacExpertEncoding") return &kMacExpertEncodingNames;
  if (name == "WinAnsiEncoding") return &kWinAnsiEncodingNames;
  return nullptr;
}

EncodingMap base_encoding_map(std::string_view name) {
  const PelGlyphNameTable* table = base_encoding_names(name);
  return table == nullptr ? EncodingMap{} : encoding_table_to_unicode(*table);
}

EncodingMap identity_byte_map() {
  EncodingMap map;
  // The codes arrive in ascending order, so hinting at the end places each one without a search.
  for (std::int32_t code = 0; code < 256; ++code) map.emplace_hint(map.end(), code, code);
  return map;
}

std::vector<std::pair<std::int32_t, std::string>> differences_glyph_names(std::string_view text) {
  std::vector<std::pair<std::int32_t, std::string>> names;
  // A text shorter than "/Differences", which is 12 characters, cannot hold the key.
  if (text.size() < 12) return names;
  // The dictionary's own key, its last one where it is written twice.
  const std::size_t key = key_value_position(text, "/Differences");
  if (key == std::string_view::npos) return names;
  const std::size_t open = skip_space_and_comments(text, key, text.size());
  // The value must open with '[' inline; anything else, such as an indirect reference, yields no
  // names.
  if (open >= text.size() || text[open] != '[') return names;

  // The code starts at -1, so names that come before the first number are dropped.
  std::int64_t code = -1;
  std::size_t pos = open + 1;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_text_space(c)) {
      ++pos;
    } else if (c == ']') {
      break;
    } else if (c == '/') {
      const std::size_t start = ++pos;
      while (pos < text.size() && !ends_glyph_name(text[pos])) ++pos;
      // "[32 /space /exclam]" yields (32, space) and (33, exclam). A name outside 0..255 is
      // dropped but still advances the code.
      if (code >= 0 && code <= 255) names.emplace_back(static_cast<std::int32_t>(code), text.substr(start, pos - start));
      ++code;
    } else if ((c >= '0' && c <= '9') || c == '-' || c == '+') {
      const bool negative = c == '-';
      if (c == '-' || c == '+') ++pos;
      std::int64_t value = 0;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Saturate: any code past 255 is unused, so the exact size of a huge number does not matter.
        if (value < 1'000'000) value = value * 10 + (text[pos] - '0');
        ++pos;
      }
      // A sign with no digits sets the code to 0.
      code = negative ? -value : value;
    } else {
      // Other bytes are skipped: "1.5" reads as the code 1 and then the code 5.
      ++pos;
    }
  }
  return names;
}

void apply_differences(std::string_view text, EncodingMap& map) {
  for (const auto& [code, name] : differences_glyph_names(text)) {
    const std::int32_t value = glyph_name_to_unicode(name);
    // A name that resolves to no character leaves the base encoding's value in place.
    if (value > 0 && is_unicode_scalar(value)) map[code] = value;
  }
}

void restore_ascii_placeholders(CodeToUnicodeMap& map) {
  for (std::int32_t code = 0; code < 256; ++code) {
    // If any code from 0 to 255 is unmapped, the map is left unchanged.
    if (map.find(code) == map.end()) return;
  }
  for (std::int32_t code = 32; code <= 126; ++code) {
    auto& values = map[code];
    // Only a mapping made of a single U+FFFD is replaced; "A" at code 65 becomes 65 again.
    if (values.size() == 1 && values[0] == 0xFFFD) values[0] = code;
  }
}

bool is_type3_subtype(std::string value) {
  std::size_t begin = 0;
  std::size_t end = value.size();
  while (begin < end && is_text_space(value[begin])) ++begin;
  while (end > begin && is_text_space(value[end - 1])) --end;
  std::string_view trimmed(value.data() + begin, end - begin);
  // This accepts "Type3" and "/Type3", with surrounding whitespace, and also the lowercase form
  // "type3".
  if (trimmed.starts_with('/')) trimmed.remove_prefix(1);
  return trimmed == "Type3" || trimmed == "type3";
}

float scale_type3_width(float width, float scale) { return width * scale; }

}  // namespace PelExtract
