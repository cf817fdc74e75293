// UTF-8 forms of code points and of byte strings taken from the file, for the page outputs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace PelPython {

// The character a code point of the page stands for in a single character's text: U+FFFD for a
// surrogate, which has no UTF-8 form; 0, meaning none, for 0 and values beyond U+10FFFF.
inline std::uint32_t char_code_point(std::int32_t code_point) {
  constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
  if (code_point < 1 || code_point > 0x10FFFF) return 0;
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return kReplacementCharacter;
  return static_cast<std::uint32_t>(code_point);
}

// The same in running text, where U+2028 and U+2029 end the line with a newline.
inline std::uint32_t text_code_point(std::int32_t code_point) {
  if (code_point == 0x2028 || code_point == 0x2029) return '\n';
  return char_code_point(code_point);
}

// Appends the code point as UTF-8. U+2028 and U+2029 become a newline; 0 and values beyond
// U+10FFFF append nothing; a surrogate, which has no UTF-8 form, appends U+FFFD.
void append_code_point_utf8(std::string& out, std::int32_t code_point);

// The UTF-8 form of one code point (U+2028 and U+2029 as they are); empty for 0 and values
// beyond U+10FFFF; U+FFFD for a surrogate.
std::string code_point_to_utf8(std::int32_t code_point);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// The number of leading bytes below 0x80; most page text is ASCII, which is taken a word at a time.
inline std::size_t ascii_run_length(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t at = 0;
  for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
  return at;
}

// For well-formed UTF-8: true, with the number of code points and the largest code point beyond
// ASCII (0 when there is none); false otherwise.
bool utf8_code_point_counts(std::string_view bytes, std::size_t& count, std::uint32_t& largest);

// The code point of the well-formed sequence starting at `at`, and the sequence's length.
inline std::size_t decode_utf8_code_point(std::string_view bytes, std::size_t at, std::uint32_t& cp) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  cp = lead;
  std::size_t length = 1;
  if (lead >= 0xF0) {
    cp = lead & 0x07u;
    length = 4;
  } else if (lead >= 0xE0) {
    cp = lead & 0x0Fu;
    length = 3;
  } else if (lead >= 0xC0) {
    cp = lead & 0x1Fu;
    length = 2;
  }
  for (std::size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(bytes[at + k]) & 0x3Fu);
  return length;
}

// Stores the code points of well-formed UTF-8 one per unit from `out` on (a Python string's
// storage; every code point fits the unit); returns the end of what was written.
template <class Unit>
Unit* store_utf8_code_points(std::string_view bytes, Unit* out) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t ascii = ascii_run_length(bytes.substr(at));
    for (std::size_t k = 0; k < ascii; ++k) out[k] = static_cast<unsigned char>(bytes[at + k]);
    out += ascii;
    at += ascii;
    if (at == bytes.size()) break;
    std::uint32_t cp = 0;
    at += decode_utf8_code_point(bytes, at, cp);
    *out++ = static_cast<Unit>(cp);
  }
  return out;
}

// The bytes unchanged when they are valid UTF-8; otherwise every ill-formed sequence (each
// maximal invalid subpart) replaced by U+FFFD. Names and texts read from the file pass through
// this before they become Python strings or JSON text.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace PelPython
