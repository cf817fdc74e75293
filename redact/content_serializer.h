#pragma once
// How redaction writes the operands it rewrites: numbers rounded to single precision in one fixed
// text, strings in hexadecimal. The content itself is read by extraction's interpreter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PelExtract {

// A number operand in single precision; values past the float range become the largest float.
float content_number_to_float(double value);

// The trimmed "%.9f" text of a single-precision value; `size` includes the terminating NUL.
void format_trimmed_number(char* buffer, size_t size, float value);
// "<" two upper-case hexadecimal digits per byte ">", appended to `out`.
void append_hex_string(std::string& out, const std::vector<uint8_t>& bytes);

}  // namespace PelExtract
