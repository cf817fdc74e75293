#pragma once
// UTF-8 to code points and back, and the typographic folding applied before layout.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

// Lenient: stray continuation bytes are skipped; a truncated sequence ends the text.
std::vector<uint32_t> text_to_code_points(std::string_view text);
// Curly quotes, dashes, the ellipsis and some full-width forms become plain ASCII.
void normalize_typography(std::vector<uint32_t>& code_points);
// Values above U+10FFFF are left out.
std::string code_points_to_text(const std::vector<uint32_t>& code_points);

// Every line separator (CR LF, a lone CR, VT, FF, NEL, U+2028, U+2029) becomes one line feed;
// the other control characters (C0 but tab and line feed, DEL, C1) are left out: no font draws
// them and no text holds them.
void normalize_line_breaks(std::vector<uint32_t>& code_points);

// An insertion item's text as it is laid out: decoded, typography folded, line breaks
// normalized.
std::vector<uint32_t> insertion_code_points(std::string_view text);

}  // namespace PelExtract
