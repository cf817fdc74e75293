// The lexical layer shared by the ToUnicode and code-space readers of CMap programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

// Splits a CMap program into tokens. With literal_strings, "(" starts a balanced string token;
// without, parentheses are ordinary characters of regular tokens.
std::vector<std::string> lex_cmap_tokens(std::string_view text, bool literal_strings);

bool is_cmap_hex_token(std::string_view token);
// Decodes a <hex> token into bytes (blanks skipped, an odd digit count padded with 0); false when a
// character is not a hex digit or no digit is present.
bool decode_cmap_hex_token(std::string_view token, std::vector<std::uint8_t>& out);
// A token that is entirely an optionally signed decimal integer; the value wraps modulo 2^32.
bool parse_cmap_whole_integer(std::string_view token, std::int32_t& value);

}  // namespace PelExtract
