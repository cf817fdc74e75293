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

// The bytes unchanged when they are valid UTF-8; otherwise every ill-formed sequence (each
// maximal invalid subpart) replaced by U+FFFD. Names and texts read from the file pass through
// this before they become Python strings or JSON text.
std::string utf8_with_replacement(std::string_view bytes);

}  // namespace PelPython
