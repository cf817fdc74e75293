/*
 * Reads codespace ranges from a CMap stream. The stream is split into tokens without literal
 * strings, and each "n begincodespacerange" section is found. The section's pairs of hex tokens
 * are decoded into a byte length, a low code and a high code, and the result is sorted for the
 * code readers.
 */
#include "pdf_fonts/codespace_ranges.h"

#include <algorithm>

#include "pdf_fonts/cmap_lexer.h"

namespace PelExtract {

namespace {

// Bytes <81 40> give 0x8140. The caller allows at most four bytes, so the value fits 32 bits.
std::uint32_t big_endian(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t value = 0;
  for (std::uint8_t byte : bytes) value = value << 8 | byte;
  return value;
}

}  // namespace

std::vector<std::string> tokenize_codespace_cmap(std::string_view text) { return lex_cmap_tokens(text, false); }

bool decode_cmap_hex_string(std::string_view token, std::vector<std::uint8_t>& out) {
  return decode_cmap_hex_token(token, out);
}

PelCodeSpaceRanges parse_codespace_ranges(const std::vector<std::uint8_t>& stream) {
  const std::vector<std::string> tokens =
      tokenize_codespace_cmap(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
  PelCodeSpaceRanges ranges;
  std::vector<std::uint8_t> low;
  std::vector<std::uint8_t> high;
  std::size_t pos = 0;
  while (pos < tokens.size()) {
    std::int32_t count = 0;
    // The count is the token just before the keyword, as in "2 begincodespacerange". A missing
    // count, or a count below 1, skips the keyword.
    if (tokens[pos] != "begincodespacerange" || pos == 0 || !parse_cmap_whole_integer(tokens[pos - 1], count) ||
        count < 1) {
      ++pos;
      continue;
    }
    ++pos;
    // The count alone bounds a section: a count larger than the pairs present reads on past its end.
    for (std::int32_t pair = 0; pair < count; ++pair) {
      while (pos < tokens.size() && !is_cmap_hex_token(tokens[pos])) ++pos;
      // A pair needs two tokens; without them the whole scan ends.
      if (pos + 1 >= tokens.size()) {
        pos = tokens.size();
        break;
      }
      if (decode_cmap_hex_string(tokens[pos], low) && decode_cmap_hex_string(tokens[pos + 1], high) &&
          low.size() == high.size() && low.size() <= 4) {
        ranges.push_back({static_cast<std::int32_t>(low.size()), big_endian(low), big_endian(high)});
      }
      pos += 2;
    }
  }
  sort_codespace_ranges(ranges);
  return ranges;
}

void sort_codespace_ranges(PelCodeSpaceRanges& ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const PelCodeSpaceRange& a, const PelCodeSpaceRange& b) {
    // Longer codes come first: the 2-byte range <8140>-<9FFC> sorts before the 1-byte range
    // <00>-<80>.
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    if (a.low != b.low) return a.low < b.low;
    return a.high < b.high;
  });
}

}  // namespace PelExtract
