// Code point to UTF-8, shared by every layer that turns code points into text.
#pragma once

#include <cstdint>
#include <string>

namespace PelExtract {

// Appends the 1- to 4-byte form of `code_point`. It encodes whatever it is given; callers that
// must produce valid UTF-8 check for surrogates and values above U+10FFFF first.
void append_utf8(std::string& out, uint32_t code_point);

}  // namespace PelExtract
