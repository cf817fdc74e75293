/*
 * Reads PDF syntax from text views and byte spans: integers with and without overflow checks,
 * reals with exponents, names, bare tokens, references, object headers, and literal and hex
 * strings, either decoded or only stepped over. Readers take a position by reference and move it
 * past what they read, within an end offset where one is given. skip_value_at walks one whole
 * value, recursing through skip_container for dictionaries and arrays up to kMaxValueNestingDepth
 * levels. walk_literal_string is the single reading of literal strings, used both to find their
 * end and to decode them.
 */
#include "pdf/text_primitives.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pdf/limits.h"
#include "pdf/name_decoding.h"

namespace PelExtract {

namespace {

bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

uint8_t byte_at(std::string_view text, size_t position) {
  return static_cast<uint8_t>(text[position]);
}

// Optional sign and at least one digit, accumulated without wrapping; fails past 64 bits.
bool read_signed_digits(std::string_view text, size_t& position, int64_t* value) {
  size_t p = position;
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size() || !is_digit(byte_at(text, p))) return false;
  uint64_t magnitude = 0;
  // The negative side allows one more than the positive, 2^63, so "-9223372036854775808" reads as
  // INT64_MIN (negated in unsigned arithmetic below) while "9223372036854775808" fails.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  while (p < text.size() && is_digit(byte_at(text, p))) {
    const uint64_t digit = byte_at(text, p) - '0';
    // This tests magnitude * 10 + digit > limit without computing it: with limit 2^63 - 1 and
    // magnitude 922337203685477580, digit 8 fails and digit 7 passes.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
    ++p;
  }
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  position = p;
  return true;
}

// "N G <keyword>" as shared by references and object headers, from `position`; the tokens may
// stand on separate lines with comments between them. `position` is left after the keyword.
bool parse_number_pair_then(std::string_view text, size_t& position, std::string_view keyword,
                            int32_t* number, int32_t* generation) {
  const size_t end = text.size();
  size_t p = skip_space_and_comments(text, position, end);
  int64_t n = 0;
  int64_t g = 0;
  // A sign passes the digit reader, but these ranges keep object numbers at 1..kMaxObjectNumber
  // and generations at 0..INT32_MAX, so "-3 0 R" is no reference.
  if (!read_signed_digits(text, p, &n) || n <= 0 || n > kMaxObjectNumber) return false;
  p = skip_space_and_comments(text, p, end);
  if (!read_signed_digits(text, p, &g) || g < 0 || g > INT32_MAX) return false;
  p = skip_space_and_comments(text, p, end);
  if (text.substr(p, keyword.size()) != keyword) return false;
  *number = static_cast<int32_t>(n);
  *generation = static_cast<int32_t>(g);
  position = p + keyword.size();
  return true;
}

// An optional sign followed by one or more digits and nothing else: "+12" and "-0" pass, while "-"
// and "1.5" fail.
bool is_integer_token(std::string_view token) {
  size_t p = 0;
  if (p < token.size() && (token[p] == '+' || token[p] == '-')) ++p;
  if (p >= token.size()) return false;
  for (; p < token.size(); ++p) {
    if (!is_digit(byte_at(token, p))) return false;
  }
  return true;
}

// read_name_at and read_bare_token_at as views into `text`, for callers that only skip.
bool name_view_at(std::string_view text, size_t& position, size_t end, std::string_view& name) {
  // The name is the raw bytes after "/" up to white space or a delimiter, with any # escapes left
  // as written. A "/" followed at once by a delimiter fails, leaving position after the "/".
  end = std::min(end, text.size());
  position = skip_space_and_comments(text, position, end);
  if (position >= end) return false;
  if (text[position] != '/') return false;
  const size_t start = ++position;
  while (position < end && !is_text_whitespace(byte_at(text, position)) &&
         !is_pdf_delimiter(byte_at(text, position))) {
    ++position;
  }
  if (position == start) return false;
  name = text.substr(start, position - start);
  return true;
}

bool bare_token_view_at(std::string_view text, size_t& position, size_t end,
                        std::string_view& token) {
  end = std::min(end, text.size());
  position = skip_space_and_comments(text, position, end);
  // A token cannot begin at a delimiter, so strings, names, arrays and dictionaries are refused
  // here. A token that is read holds at least one byte, because white space and comments were
  // skipped first.
  if (position >= end || is_pdf_delimiter(byte_at(text, position))) return false;
  const size_t start = position;
  while (position < end && !is_text_whitespace(byte_at(text, position)) &&
         !is_pdf_delimiter(byte_at(text, position))) {
    ++position;
  }
  token = text.substr(start, position - start);
  return true;
}

bool skip_value_with_depth(std::string_view text, size_t& position, size_t end, int depth);

// Steps over values until `closer` stands at the next non-space byte. Reaching `end` first fails,
// and position is written only on success.
bool skip_container(std::string_view text, size_t& position, size_t end, int depth,
                    std::string_view closer) {
  size_t p = position;
  while (true) {
    p = skip_space_and_comments(text, p, end);
    if (p >= end) return false;
    // The comparison is cut to `end`, so a closer is never matched with bytes beyond the window.
    if (text.substr(p, std::min(closer.size(), end - p)) == closer) {
      position = p + closer.size();
      return true;
    }
    if (!skip_value_with_depth(text, p, end, depth + 1)) return false;
  }
}

bool skip_value_with_depth(std::string_view text, size_t& position, size_t end, int depth) {
  // Each "<<" or "[" passes depth + 1 through skip_container, so nesting deeper than
  // kMaxValueNestingDepth fails instead of recursing without bound.
  if (depth > kMaxValueNestingDepth) return false;
  end = std::min(end, text.size());
  size_t p = skip_space_and_comments(text, position, end);
  if (p >= end) return false;
  const char c = text[p];
  // A "<" not followed by "<" opens a hex string; "<<" opens a dictionary, handled below.
  if (c == '(' || (c == '<' && !(p + 1 < end && text[p + 1] == '<'))) {
    // Strings are stepped over as they are read; one left open makes no value.
    const std::span<const uint8_t> bytes = as_bytes(text.substr(0, end));
    bool closed = false;
    p = c == '(' ? literal_string_end(bytes, p, &closed) : hex_string_end(bytes, p, &closed);
    if (!closed) return false;
    position = p;
    return true;
  }
  if (c == '<') {
    p += 2;
    if (!skip_container(text, p, end, depth, ">>")) return false;
    position = p;
    return true;
  }
  if (c == '[') {
    ++p;
    if (!skip_container(text, p, end, depth, "]")) return false;
    position = p;
    return true;
  }
  if (c == '/') {
    std::string_view name;
    const bool ok = name_view_at(text, p, end, name);
    position = p;
    return ok;
  }
  std::string_view token;
  if (!bare_token_view_at(text, p, end, token)) return false;
  position = p;
  // An integer followed by an integer and "R" is taken whole as a reference: at "12 0 R]" position
  // ends after "R". At "1 2 3]" only "1" is stepped over, and the look-ahead in `look` is dropped.
  if (is_integer_token(token)) {
    size_t look = p;
    std::string_view second;
    std::string_view third;
    if (bare_token_view_at(text, look, end, second) && is_integer_token(second) &&
        bare_token_view_at(text, look, end, third) && third == "R") {
      position = look;
    }
  }
  return true;
}

// The number of bytes from `from` to the first `stop` (or to the end of the buffer).
size_t bytes_before(std::span<const uint8_t> buffer, size_t from, uint8_t stop) {
  if (from >= buffer.size()) return 0;
  const auto* start = buffer.data() + from;
  const void* found = std::memchr(start, stop, buffer.size() - from);
  return found == nullptr ? buffer.size() - from
                          : static_cast<size_t>(static_cast<const uint8_t*>(found) - start);
}

// Walks the literal string whose "(" stands at `position`, handing each byte it stands for to
// `emit`: the one reading of literal strings, whether they are decoded or only stepped over.
// Returns the position after the closing parenthesis, or the size when there is none.
template <typename Emit>
size_t walk_literal_string(std::span<const uint8_t> buffer, size_t position, bool* closed,
                           Emit&& emit) {
  // depth counts unescaped parentheses, so balanced inner pairs belong to the string: "(a(b)c)"
  // emits a(b)c, and only the last ")" ends it.
  size_t p = position + 1;
  int64_t depth = 1;
  while (p < buffer.size() && depth > 0) {
    const uint8_t c = buffer[p++];
    if (c == '\\') {
      // A backslash at the buffer's end stands for itself, and the string stays open.
      if (p >= buffer.size()) {
        emit('\\');
        break;
      }
      const uint8_t e = buffer[p++];
      switch (e) {
        // A backslash before a line end joins the lines and emits nothing; a CR followed by LF
        // counts as one line end.
        case '\n': break;
        case '\r':
          if (p < buffer.size() && buffer[p] == '\n') ++p;
          break;
        case 'b': emit(0x08); break;
        case 'f': emit(0x0C); break;
        case 'n': emit(0x0A); break;
        case 'r': emit(0x0D); break;
        case 't': emit(0x09); break;
        default:
          // Up to three octal digits are read: "\101" gives 65. A value over 255, such as "\777"
          // (511), keeps its low eight bits, giving 255.
          if (e >= '0' && e <= '7') {
            unsigned value = e - '0';
            for (int k = 0; k < 2 && p < buffer.size() && buffer[p] >= '0' && buffer[p] <= '7';
                 ++k) {
              value = value * 8 + (buffer[p++] - '0');
            }
            emit(static_cast<uint8_t>(value));
          } else {
            // Any other escaped byte stands for itself, so "\(" adds a parenthesis without
            // changing depth, and "\\" gives one backslash.
            emit(e);
          }
      }
    } else if (c == '(') {
      ++depth;
      emit(c);
    } else if (c == ')') {
      if (--depth > 0) emit(c);
    } else {
      emit(c);
    }
  }
  // An unclosed string returns the buffer's size, since the loop ends early only when depth
  // reaches 0.
  if (closed != nullptr) *closed = depth == 0;
  return p;
}

}  // namespace

int hex_digit_or_none(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

int hex_digit_value(uint8_t byte) {
  const int value = hex_digit_or_none(byte);
  return value < 0 ? 0 : value;
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string trim_whitespace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_text_whitespace(byte_at(text, begin))) ++begin;
  while (end > begin && is_text_whitespace(byte_at(text, end - 1))) --end;
  return std::string(text.substr(begin, end - begin));
}

size_t skip_text_whitespace(std::string_view text, size_t position) {
  while (position < text.size() && is_text_whitespace(byte_at(text, position))) ++position;
  return position;
}

// A comment runs from "%" to the line end; the comment branch stops before the line-end byte.
// `end` is clamped to the text.
size_t skip_space_and_comments(std::string_view text, size_t position, size_t end) {
  end = std::min(end, text.size());
  while (position < end) {
    const uint8_t c = byte_at(text, position);
    if (is_text_whitespace(c)) {
      ++position;
    } else if (c == '%') {
      while (position < end && text[position] != '\n' && text[position] != '\r') ++position;
    } else {
      break;
    }
  }
  return position;
}

// Accepts forms such as "5", "-.5" and "1.25e2". Digits before and after the point are gathered
// apart, so "1.25e2" builds 1 + 25 / 100 and then multiplies by 10^2 to give 125. A sign with no
// digits consumes nothing and returns 0; `consumed` counts from the start of `text`, leading white
// space included.
double parse_real(std::string_view text, size_t* consumed) {
  size_t p = skip_text_whitespace(text, 0);
  double sign = 1.0;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
    if (text[p] == '-') sign = -1.0;
    ++p;
  }
  double integer_part = 0.0;
  double fraction = 0.0;
  double scale = 1.0;
  bool any = false;
  while (p < text.size() && is_digit(byte_at(text, p))) {
    integer_part = integer_part * 10.0 + (text[p] - '0');
    ++p;
    any = true;
  }
  if (p < text.size() && text[p] == '.') {
    ++p;
    any = true;
    while (p < text.size() && is_digit(byte_at(text, p))) {
      fraction = fraction * 10.0 + (text[p] - '0');
      scale *= 10.0;
      ++p;
    }
  }
  if (!any) {
    *consumed = 0;
    return 0.0;
  }
  double value = (fraction / scale + integer_part) * sign;
  // An "e" without digits after it is not part of the number: "1e" consumes only "1".
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    size_t q = p + 1;
    bool negative_exponent = false;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) negative_exponent = text[q++] == '-';
    if (q < text.size() && is_digit(byte_at(text, q))) {
      uint32_t exponent = 0;
      while (q < text.size() && is_digit(byte_at(text, q))) {
        exponent = exponent * 10u + static_cast<uint32_t>(text[q] - '0');
        ++q;
      }
      int32_t e = static_cast<int32_t>(exponent);
      double power = 1.0;
      double base = 10.0;
      // Power by squaring: for e = 5 (binary 101), power takes 10 and 10^4, giving 10^5.
      while (e > 0) {
        if (e & 1) power *= base;
        e /= 2;
        base *= base;
      }
      value = negative_exponent ? value / power : value * power;
      p = q;
    }
  }
  *consumed = p;
  return value;
}

// Digits build an unsigned 32-bit value, and the sign is applied by unsigned negation before the
// cast, so "-5" gives -5. Text without digits consumes nothing and returns 0.
int32_t parse_integer(std::string_view text, size_t* consumed) {
  size_t p = skip_text_whitespace(text, 0);
  bool negative = false;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
  if (p >= text.size() || !is_digit(byte_at(text, p))) {
    *consumed = 0;
    return 0;
  }
  uint32_t v = 0;
  while (p < text.size() && is_digit(byte_at(text, p))) {
    v = v * 10u + static_cast<uint32_t>(text[p] - '0');
    ++p;
  }
  *consumed = p;
  return static_cast<int32_t>(negative ? 0u - v : v);
}

// Unlike parse_integer, this fails and consumes nothing when the digits pass 64 bits.
bool parse_int64(std::string_view text, int64_t* value, size_t* consumed) {
  size_t p = skip_text_whitespace(text, 0);
  int64_t v = 0;
  if (!read_signed_digits(text, p, &v)) {
    *consumed = 0;
    return false;
  }
  *value = v;
  *consumed = p;
  return true;
}

bool parse_reference(std::string_view text, int32_t* number, int32_t* generation) {
  size_t p = 0;
  return parse_number_pair_then(text, p, "R", number, generation);
}

bool parse_reference_at(std::string_view text, size_t& position, int32_t* number,
                        int32_t* generation) {
  return parse_number_pair_then(text, position, "R", number, generation);
}

// White space around the reference is trimmed first; the generation is read but not returned.
bool parse_reference_text(std::string_view text, int32_t* number) {
  const std::string trimmed = trim_whitespace(text);
  int32_t n = 0;
  int32_t g = 0;
  if (trimmed.empty() || !parse_reference(trimmed, &n, &g)) return false;
  *number = n;
  return true;
}

bool parse_object_header(std::string_view text, int32_t* number, int32_t* generation) {
  size_t p = 0;
  return parse_number_pair_then(text, p, "obj", number, generation);
}

// Reads two integers, then hands back the next non-space byte with `consumed` past it: "12 0 R"
// gives 12, 0, 'R' and 6. A NUL or the end of text where that byte should be makes it fail.
bool parse_int_pair_token(std::string_view text, int32_t* first, int32_t* second, char* next_byte,
                          size_t* consumed) {
  size_t used = 0;
  size_t p = skip_space_and_comments(text, 0, text.size());
  const int32_t a = parse_integer(text.substr(p), &used);
  if (used == 0) return false;
  p = skip_space_and_comments(text, p + used, text.size());
  const int32_t b = parse_integer(text.substr(p), &used);
  if (used == 0) return false;
  p = skip_space_and_comments(text, p + used, text.size());
  if (p >= text.size() || text[p] == '\0') return false;
  *first = a;
  *second = b;
  *next_byte = text[p];
  *consumed = p + 1;
  return true;
}

// The whole trimmed text must be one number: "1.5" passes and "1.5x" fails, because `used` must
// cover every byte.
bool parse_number_text(std::string_view text, float* value) {
  const std::string trimmed = trim_whitespace(text);
  size_t used = 0;
  const double v = parse_real(trimmed, &used);
  if (used == 0 || used != trimmed.size()) return false;
  *value = static_cast<float>(v);
  return true;
}

// The token needs at least two bytes, bracketed by "<" and ">" or by "(" and ")": "<>" and "()"
// count, while "<<" alone does not.
bool is_string_token(std::string_view token) {
  if (token.size() < 2) return false;
  if (token.front() == '<' && token.back() == '>' && token != "<<") return true;
  return token.front() == '(' && token.back() == ')';
}

bool read_name_at(std::string_view text, size_t& position, size_t end, std::string& name) {
  std::string_view view;
  if (!name_view_at(text, position, end, view)) return false;
  name.assign(view);
  return true;
}

bool read_bare_token_at(std::string_view text, size_t& position, size_t end, std::string& token) {
  std::string_view view;
  if (!bare_token_view_at(text, position, end, view)) return false;
  token.assign(view);
  return true;
}

std::string parse_name_text(std::string_view text) {
  size_t p = 0;
  std::string name;
  if (!read_name_at(text, p, text.size(), name)) return {};
  return decode_pdf_name(name);
}

bool skip_value_at(std::string_view text, size_t& position, size_t end) {
  return skip_value_with_depth(text, position, end, 0);
}

size_t literal_string_end(std::span<const uint8_t> buffer, size_t position, bool* closed) {
  // When the byte at position is not "(", position comes back unchanged and the string counts as
  // not closed.
  if (position >= buffer.size() || buffer[position] != '(') {
    if (closed != nullptr) *closed = false;
    return position;
  }
  return walk_literal_string(buffer, position, closed, [](uint8_t) {});
}

// The string ends at the first ">", and the bytes before it are not checked: "<48 69>" at 0
// returns 7 and closed. "<<", or a byte other than "<", returns `position` itself; a missing ">"
// returns the buffer's size. Both of those leave closed false.
size_t hex_string_end(std::span<const uint8_t> buffer, size_t position, bool* closed) {
  if (closed != nullptr) *closed = false;
  if (position >= buffer.size() || buffer[position] != '<') return position;
  if (position + 1 < buffer.size() && buffer[position + 1] == '<') return position;
  const size_t digits = bytes_before(buffer, position + 1, '>');
  const size_t end = position + 1 + digits;
  if (end >= buffer.size()) return buffer.size();
  if (closed != nullptr) *closed = true;
  return end + 1;
}

void read_literal_string_into(std::span<const uint8_t> buffer, size_t& position,
                              std::vector<uint8_t>& out) {
  out.clear();
  // When the byte at position is not "(", `out` is left empty and position unchanged.
  if (position >= buffer.size() || buffer[position] != '(') return;
  // Most strings end at the first closing parenthesis: room for that many bytes up front spares
  // the growth steps of the short strings that text arrays hold by the dozen.
  out.reserve(bytes_before(buffer, position + 1, ')'));
  position = walk_literal_string(buffer, position, nullptr, [&out](uint8_t c) { out.push_back(c); });
}

std::vector<uint8_t> read_literal_string(std::span<const uint8_t> buffer, size_t& position) {
  std::vector<uint8_t> out;
  read_literal_string_into(buffer, position, out);
  return out;
}

namespace {

// Hex string bytes: a digit's value, kHexSpace for white space (skipped), 0 for any other byte.
constexpr uint8_t kHexSpace = 0xFF;
constexpr std::array<uint8_t, 256> kHexStringBytes = [] {
  std::array<uint8_t, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 10);
  for (const char c : {'\0', '\t', '\n', '\f', '\r', ' '}) table[static_cast<uint8_t>(c)] = kHexSpace;
  return table;
}();

}  // namespace

void read_hex_string_into(std::span<const uint8_t> buffer, size_t& position, std::vector<uint8_t>& out) {
  out.clear();
  bool closed = false;
  const size_t end = hex_string_end(buffer, position, &closed);
  // hex_string_end returns `position` itself when no hex string starts there, so `out` stays empty
  // and position is untouched.
  if (end == position) return;
  const size_t digits_end = closed ? end - 1 : end;
  // Room for every digit pair; written in place, then cut to what the digits gave.
  out.resize((digits_end - position) / 2);
  uint8_t* written = out.data();
  // Digits pair up across white space; an odd last digit is read as followed by 0.
  int high = 0;
  bool have_high = false;
  for (size_t p = position + 1; p < digits_end; ++p) {
    const uint8_t digit = kHexStringBytes[buffer[p]];
    if (digit == kHexSpace) continue;
    if (!have_high) {
      high = digit;
      have_high = true;
    } else {
      *written++ = static_cast<uint8_t>(high * 16 + digit);
      have_high = false;
    }
  }
  // The odd digit gets a low nibble of 0, so "<414>" gives 0x41, 0x40.
  if (have_high) *written++ = static_cast<uint8_t>(high * 16);
  out.resize(static_cast<size_t>(written - out.data()));
  position = end;
}

std::vector<uint8_t> read_hex_string(std::span<const uint8_t> buffer, size_t& position) {
  std::vector<uint8_t> out;
  read_hex_string_into(buffer, position, out);
  return out;
}

}  // namespace PelExtract
