/*
 * Decodes ASCII85 text: base-85 digits are gathered five at a time into a 32-bit value that is
 * written out as big-endian bytes. White space and bytes outside '!'..'u' are skipped, and "z"
 * stands for four zero bytes. A trailing group of two to four digits is padded to five and yields
 * one byte fewer than its digits.
 */
#include "pdf/filters/ascii85.h"

#include "pdf/text_primitives.h"

namespace PelExtract {

void emit_ascii85_group(const uint32_t digits[5], int count, std::vector<uint8_t>& output) {
  if (count < 2) return;
  uint32_t value = 0;
  // The value is d0·85^4 + d1·85^3 + d2·85^2 + d3·85 + d4; its bytes are taken from the top down,
  // shifting by 24, 16, 8 and 0.
  for (int k = 0; k < 5; ++k) value = value * 85u + digits[k];
  const int bytes = count == 5 ? 4 : count - 1;
  for (int k = 0; k < bytes; ++k) output.push_back(static_cast<uint8_t>(value >> (24 - 8 * k)));
}

std::vector<uint8_t> decode_ascii85(std::span<const uint8_t> input) {
  std::vector<uint8_t> out;
  out.reserve(input.size() / 5 * 4 + 4);
  // An optional "<~" opening is skipped; "~" ends the data wherever it appears.
  size_t p = input.size() >= 2 && input[0] == '<' && input[1] == '~' ? 2 : 0;
  uint32_t group[5] = {};
  int count = 0;
  for (; p < input.size(); ++p) {
    const uint8_t c = input[p];
    if (is_text_whitespace(c)) continue;
    if (c == '~') break;
    if (c == 'z') {
      if (count != 0) return {};
      out.insert(out.end(), 4, 0);
      continue;
    }
    if (c < '!' || c > 'u') continue;
    group[count++] = c - 33u;
    if (count == 5) {
      emit_ascii85_group(group, 5, out);
      count = 0;
    }
  }
  if (count == 1) return {};
  if (count > 1) {
    // Padding with 84 (the digit "u") rounds the value up so the kept high bytes come out right;
    // three digits give two bytes.
    for (int k = count; k < 5; ++k) group[k] = 84;
    emit_ascii85_group(group, count, out);
  }
  return out;
}

}  // namespace PelExtract
