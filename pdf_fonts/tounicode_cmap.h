// Reads a font's /ToUnicode CMap program into its code-to-Unicode map.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// Never fails: what cannot be read is skipped, a binary-looking stream gives an empty map.
CodeToUnicodeMap parse_to_unicode_cmap(const std::vector<std::uint8_t>& stream);

std::vector<std::string> tokenize_cmap(std::string_view text);
bool decode_cmap_string(std::string_view token, std::vector<std::uint8_t>& out);
bool parse_cmap_code(std::string_view token, std::uint32_t& code);
bool parse_cmap_unicode(std::string_view token, std::vector<std::int32_t>& values);
bool parse_cmap_decimal(std::string_view token, std::int32_t& value);

}  // namespace PelExtract
