// UTF-8 to code points and back, shared by every layer that turns text into code points or back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

// Appends the 1- to 4-byte form of `code_point`. It encodes whatever it is given; callers that
// must produce valid UTF-8 check for surrogates and values above U+10FFFF first.
void append_utf8(std::string& out, uint32_t code_point);

// A value may enter a Unicode map or UTF-8 text only when it is a Unicode scalar value: surrogates
// and values past U+10FFFF stand for no character and would corrupt UTF-8 output downstream.
inline bool is_unicode_scalar(std::int64_t value) {
  return value >= 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// The same without U+0000, which text leaves out.
inline bool is_scalar_non_zero(std::int64_t value) { return value != 0 && is_unicode_scalar(value); }

// How a multi-byte sequence is checked before its value is taken.
enum class PelUtf8Check {
  // The following bytes' low six bits are taken whatever they are; every value is kept.
  kLenient,
  // A following byte that is not 10xxxxxx, or a value of 0, above U+10FFFF or a surrogate, skips
  // the lead byte alone and reading goes on after it.
  kScalarValues,
};

// Length of the well-formed UTF-8 sequence at the start of `text`, as a strict decoder (Python's)
// reads it: no overlong forms, surrogates or values past U+10FFFF. 0 when there is none, with
// `invalid` set to the length of the maximal subpart that such a decoder replaces (at least 1).
size_t well_formed_utf8_length(std::string_view text, size_t& invalid);

// Code points of UTF-8 `text`. Either way a stray continuation byte or F8 to FF is skipped, a
// sequence that reaches past the end stops the decoding, and overlong forms are accepted.
std::vector<uint32_t> decode_utf8(std::string_view text, PelUtf8Check check);

}  // namespace PelExtract
