// Scanners that read one PDF token or value from text: character classes, numbers, references,
// names, value skipping and string decoding. Every scanner reads inside the view it is given and
// never past its end; none of them throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

// SP HT LF VT FF CR: the set every text scanner uses (NUL is not in it). Inline: the object
// scanners ask it of every byte of every object they read.
constexpr bool is_text_whitespace(uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}
// NUL HT LF FF CR SP: the set of content streams and hexadecimal strings (VT is not in it).
// Inline: every content scanner asks this of every byte.
constexpr bool is_pdf_whitespace(uint8_t byte) {
  return byte == 0 || byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' || byte == ' ';
}
// % ( ) / < > [ ] { }
constexpr bool is_pdf_delimiter(uint8_t byte) {
  switch (byte) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{':
    case '}':
      return true;
    default:
      return false;
  }
}
// 0..15 for a hexadecimal digit, -1 for any other byte.
int hex_digit_or_none(uint8_t byte);
// 0..15 for a hexadecimal digit, 0 for any other byte.
int hex_digit_value(uint8_t byte);

std::string to_lower_ascii(std::string_view text);
std::string trim_whitespace(std::string_view text);

// Views text bytes as unsigned bytes without copying.
inline std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Position of the first byte from `position` on that is not text whitespace.
size_t skip_text_whitespace(std::string_view text, size_t position);
// Skips text whitespace and comments from `position`, never reaching past `end`.
size_t skip_space_and_comments(std::string_view text, size_t position, size_t end);

// Number readers. Each reads from the start of `text` and stops at its end (or at a NUL);
// `consumed` receives the number of bytes read, 0 when there is no number.
double parse_real(std::string_view text, size_t* consumed);
// Decimal integer in 32-bit arithmetic that wraps (4294967297 reads as 1).
int32_t parse_integer(std::string_view text, size_t* consumed);
// Decimal integer without wrapping; false when there is no number or it does not fit in 64 bits.
bool parse_int64(std::string_view text, int64_t* value, size_t* consumed);

// An unsigned run of 1 to `most` (at most 18) digits from `position`, not followed by another
// digit; `position` is left after it. The fast paths for "N G obj" and "N G R" as writers
// nearly always put them; on false, `position` is left inside the digits.
inline bool read_short_digits(std::string_view text, size_t& position, size_t most,
                              int64_t* value) {
  const size_t start = position;
  int64_t v = 0;
  while (position < text.size() && position - start <= most && text[position] >= '0' &&
         text[position] <= '9') {
    v = v * 10 + (text[position] - '0');
    ++position;
  }
  *value = v;
  return position > start && position - start <= most;
}

// "N G R" with 0 < N <= kMaxObjectNumber and G >= 0; outputs untouched on false. White space
// and comments may stand before and between the three tokens ("5\n0 % page\nR").
bool parse_reference(std::string_view text, int32_t* number, int32_t* generation);
// parse_reference from `position`, which is left just after the "R" on success.
bool parse_reference_at(std::string_view text, size_t& position, int32_t* number,
                        int32_t* generation);
// A trimmed text that begins with "N G R".
bool parse_reference_text(std::string_view text, int32_t* number);
// "N G obj" with 0 < N <= kMaxObjectNumber and G >= 0, white space and comments allowed as in
// parse_reference; outputs untouched on false.
bool parse_object_header(std::string_view text, int32_t* number, int32_t* generation);
// Two integers and the next byte that is neither white space nor part of a comment; `consumed`
// runs through that byte.
bool parse_int_pair_token(std::string_view text, int32_t* first, int32_t* second, char* next_byte,
                          size_t* consumed);
// A trimmed text that is exactly one number.
bool parse_number_text(std::string_view text, float* value);
// "<...>" (but not "<<") or "(...)", judged by the first and last bytes only.
bool is_string_token(std::string_view token);

// A name after whitespace and comments, without its slash and undecoded. The position is left on
// the byte that ends the name.
bool read_name_at(std::string_view text, size_t& position, size_t end, std::string& name);
// A run of regular bytes after whitespace and comments.
bool read_bare_token_at(std::string_view text, size_t& position, size_t end, std::string& token);
// The first name of the text, its "#xx" escapes decoded.
std::string parse_name_text(std::string_view text);
// Steps over one complete value (an "N G R" reference counts as one). Values nested deeper than
// kMaxValueNestingDepth count as malformed.
bool skip_value_at(std::string_view text, size_t& position, size_t end);

// Decodes the literal string "(...)" at `position`; empty and position unchanged when there is
// none. An unterminated string ends at the end of the buffer.
std::vector<uint8_t> read_literal_string(std::span<const uint8_t> buffer, size_t& position);
// Decodes the hexadecimal string "<...>" at `position` (not "<<").
std::vector<uint8_t> read_hex_string(std::span<const uint8_t> buffer, size_t& position);
// The same two into `out`, whose storage is reused.
void read_literal_string_into(std::span<const uint8_t> buffer, size_t& position,
                              std::vector<uint8_t>& out);
void read_hex_string_into(std::span<const uint8_t> buffer, size_t& position, std::vector<uint8_t>& out);
// Where the two readers above leave the position, without decoding: `position` itself when no
// such string starts there, the size for an unterminated one. `closed`, when given, tells whether
// the string had its closing byte.
size_t literal_string_end(std::span<const uint8_t> buffer, size_t position,
                          bool* closed = nullptr);
size_t hex_string_end(std::span<const uint8_t> buffer, size_t position, bool* closed = nullptr);

}  // namespace PelExtract
