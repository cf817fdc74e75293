// The standard simple-font encodings, /Differences and the small helpers the font-map builders share.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// 256 glyph names indexed by code; nullptr where the encoding names nothing.
using PelGlyphNameTable = std::array<const char*, 256>;

extern const PelGlyphNameTable kStandardEncodingNames;
extern const PelGlyphNameTable kMacRomanEncodingNames;
extern const PelGlyphNameTable kMacExpertEncodingNames;
extern const PelGlyphNameTable kWinAnsiEncodingNames;

// Single-byte code -> one code point, walked in ascending code order.
using EncodingMap = std::map<std::int32_t, std::int32_t>;

EncodingMap encoding_table_to_unicode(const PelGlyphNameTable& table);
// "StandardEncoding", "MacRomanEncoding", "MacExpertEncoding" or "WinAnsiEncoding"; empty otherwise.
EncodingMap base_encoding_map(std::string_view name);
// The names of the same four encodings; null for any other name.
const PelGlyphNameTable* base_encoding_names(std::string_view name);
EncodingMap identity_byte_map();
void apply_differences(std::string_view encoding_dict_text, EncodingMap& map);
// (code, glyph name) for every name a /Differences array puts on a code 0..255, in array order;
// empty when the text holds no /Differences array.
std::vector<std::pair<std::int32_t, std::string>> differences_glyph_names(std::string_view encoding_dict_text);

// Type3 fonts: codes 32..126 that hold only U+FFFD get back their own value, when all 256 codes are mapped.
void restore_ascii_placeholders(CodeToUnicodeMap& map);
bool is_type3_subtype(std::string value);
float scale_type3_width(float width, float scale);

}  // namespace PelExtract
