/*
 * Decodes hexadecimal text into bytes, pairing digits high then low, skipping any other byte and
 * stopping at ">".
 */
#include "pdf/filters/asciihex.h"

#include "pdf/text_primitives.h"

namespace PelExtract {

std::vector<uint8_t> decode_ascii_hex(std::span<const uint8_t> input) {
  std::vector<uint8_t> out;
  out.reserve(input.size() / 2);
  int high = -1;
  for (const uint8_t c : input) {
    if (c == '>') break;
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) continue;
    if (high < 0) {
      high = hex_digit_value(c);
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + hex_digit_value(c)));
      high = -1;
    }
  }
  // For example, "A1B>" gives 0xA1 and then 0xB0, the lone B taken as a high half.
  if (high >= 0) out.push_back(static_cast<uint8_t>(high * 16));
  return out;
}

}  // namespace PelExtract
