// UTF-8 forms of code points and of byte strings taken from the file, for the page outputs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace PelPython {

// Appends the code point as UTF-8. U+2028 and U+2029 become a newline; 0 and values beyond
// U+10FFFF append nothing; a surrogate, which has no UTF-8 form, appends U+FFFD.
void append_code_point_utf8(std::string& out, std::int32_t code_point);

// The UTF-8 form of one code point (U+2028 and U+2029 as they are); empty for 0 and values
// beyond U+10FFFF; U+FFFD for a surrogate.
std::string code_point_to_utf8(std::int32_t code_point);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// For well-formed UTF-8: true, with the number of code points and the largest one; false otherwise.
bool utf8_code_point_counts(std::string_view bytes, std::size_t& count, std::uint32_t& largest);

// Calls write(index, code point) for each code point of well-formed UTF-8, index counting from 0.
template <class Write>
void for_each_utf8_code_point(std::string_view bytes, Write&& write) {
  std::size_t index = 0;
  for (std::size_t at = 0; at < bytes.size(); ++index) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::uint32_t cp = lead;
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
    write(index, cp);
    at += length;
  }
}

// The bytes unchanged when they are valid UTF-8; otherwise every ill-formed sequence (each
// maximal invalid subpart) replaced by U+FFFD. Names and texts read from the file pass through
// this before they become Python strings or JSON text.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace PelPython
