// Reads the code-space ranges of a CMap program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// Sorted by byte count descending, then low, then high.
PelCodeSpaceRanges parse_codespace_ranges(const std::vector<std::uint8_t>& stream);

// Puts ranges in the order the code readers try them: longest codes first, then low, then high.
void sort_codespace_ranges(PelCodeSpaceRanges& ranges);

std::vector<std::string> tokenize_codespace_cmap(std::string_view text);
bool decode_cmap_hex_string(std::string_view token, std::vector<std::uint8_t>& out);

}  // namespace PelExtract
