/*
 * Turns code points into UTF-8 bytes and UTF-8 text back into code points, with no shared state
 * between the functions. well_formed_utf8_length judges one sequence under strict rules and
 * reports how many bytes a strict decoder would replace. decode_utf8 walks a whole text, takes
 * each sequence's length from its lead byte's high bits, and in scalar mode drops sequences that
 * fail is_scalar_non_zero.
 */
#include "pdf/utf8.h"

namespace PelExtract {

void append_utf8(std::string& out, uint32_t code_point) {
  const uint32_t cp = code_point;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 (233) gives 0xC0|3 and 0x80|41, the bytes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t well_formed_utf8_length(std::string_view text, size_t& invalid) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Set before any check, so an empty text or a bad lead reports one byte. Each accepted
  // continuation raises it, so "E2 82 41" returns 0 with invalid 2.
  invalid = 1;
  if (text.empty()) return 0;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    // Narrowed second-byte ranges reject overlong forms (E0, F0), surrogates (ED) and values past
    // U+10FFFF (F4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < need; ++k) {
    if (k >= text.size()) return 0;
    const unsigned char b = byte(k);
    const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    invalid = k + 1;
  }
  return need;
}

std::vector<uint32_t> decode_utf8(std::string_view text, PelUtf8Check check) {
  const bool scalar_values = check == PelUtf8Check::kScalarValues;
  std::vector<uint32_t> out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 1;
    uint32_t value = lead;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      value = lead & 0x07;
    } else if (lead >= 0x80) {
      ++i;
      continue;
    }
    // The truncated tail is dropped, not skipped byte by byte.
    if (length > text.size() - i) break;
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      valid = valid && (next & 0xC0) == 0x80;
      // In lenient mode a non-continuation byte still gives its low bits: "C3 41" yields (3<<6)|1
      // = 0xC1.
      value = (value << 6) | (next & 0x3F);
    }
    // Single bytes, NUL included, are always kept. Skipping only the lead lets the following bytes
    // be read again as leads.
    if (scalar_values && length > 1 && (!valid || !is_scalar_non_zero(value))) {
      ++i;
      continue;
    }
    out.push_back(value);
    i += length;
  }
  return out;
}

}  // namespace PelExtract
