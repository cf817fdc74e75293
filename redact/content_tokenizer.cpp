/*
 * Reads content-stream bytes into tokens and writes them back. scan_content_token skips white
 * space and comments, then tries an operand: a literal or hex string, dictionary text, a name, an
 * array or a number. Failing that, it takes a keyword up to the next delimiter. Arrays recurse
 * through scan_array_at under a depth limit and an element budget shared by one operand.
 * skip_inline_image_data walks an inline image's dictionary to its ID and finds the EI after the
 * data. The writers put a space before each operand except strings, hex-encode strings, print
 * numbers in single precision and end operators with a newline.
 */
#include "redact/content_tokenizer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

// Tab, line feed, form feed, carriage return and space; NUL is not treated as white here.
bool is_white(uint8_t c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool is_delimiter(uint8_t c) { return is_pdf_delimiter(c) || is_white(c); }

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

void skip_to_line_end(const uint8_t* data, size_t& position, size_t end) {
  while (position < end && data[position] != '\r' && data[position] != '\n') ++position;
}

// A "%" comment runs to the line end, and that line-end byte is then skipped as white on the next
// pass.
void skip_white_and_comments(const uint8_t* data, size_t& position, size_t end) {
  while (position < end) {
    if (is_white(data[position])) {
      ++position;
    } else if (data[position] == '%') {
      skip_to_line_end(data, position, end);
    } else {
      return;
    }
  }
}

// Returns `position` unchanged when it already stands on a delimiter.
size_t word_end(const uint8_t* data, size_t position, size_t end) {
  while (position < end && !is_delimiter(data[position])) ++position;
  return position;
}

// Skips to the "]" that closes `depth` open arrays (strings and comments respected), without
// recursion; from a "[" with depth 0 that is the array's own "]".
void skip_array(const uint8_t* data, size_t& position, size_t end, int64_t depth = 0) {
  // From "[[1]]" with depth 0: the first "[" gives 1, the second 2, the first "]" 1, and the
  // second "]" 0, which returns just past it. An unclosed array leaves `position` at `end`.
  while (position < end) {
    const uint8_t c = data[position];
    if (c == '[') {
      ++depth;
      ++position;
    } else if (c == ']') {
      ++position;
      if (--depth == 0) return;
    } else if (c == '(') {
      // A literal string is read whole, so brackets inside it do not change the depth.
      read_literal_string({data, end}, position);
    } else if (c == '%') {
      skip_to_line_end(data, position, end);
    } else {
      ++position;
    }
  }
}

bool scan_operand_at(const uint8_t* data, size_t& position, size_t end, PelContentToken& token,
                     int32_t depth, size_t& cells_left);

// `cells_left` counts the elements one operand may still hold, nested ones included; an array
// nested too deep, and the rest of every array once the count is spent, are skipped unread.
std::vector<PelContentToken> scan_array_at(const uint8_t* data, size_t& position, size_t end,
                                           int32_t depth, size_t& cells_left) {
  std::vector<PelContentToken> items;
  if (position >= end || data[position] != '[') return items;
  // The whole array is passed over, and the caller still gets an array token with no items.
  if (depth >= kRedactMaxArrayDepth || cells_left == 0) {
    skip_array(data, position, end);
    return items;
  }
  ++position;
  while (position < end) {
    // The budget is spent mid-array, so the rest is skipped to this array's own "]" by starting at
    // depth 1.
    if (cells_left == 0) {
      skip_array(data, position, end, 1);
      break;
    }
    skip_white_and_comments(data, position, end);
    if (position >= end) break;
    if (data[position] == ']') {
      ++position;
      break;
    }
    PelContentToken item;
    const size_t before = position;
    // Each element read takes one from the shared count, nested ones too. "[1 [2 3]]" spends four:
    // 1, 2, 3, then the inner array itself.
    if (scan_operand_at(data, position, end, item, depth + 1, cells_left)) {
      --cells_left;
      items.push_back(std::move(item));
      // This keeps the loop moving if an operand reader returned without advancing.
      if (position == before) ++position;
    } else {
      // A byte that starts no operand, such as each letter of "true" inside an array, is dropped
      // alone and adds no item.
      ++position;
    }
  }
  return items;
}

double number_value(const uint8_t* first, const uint8_t* last) {
  // std::from_chars does not accept a leading "+", so it is stepped over.
  if (first < last && *first == '+') ++first;
  double value = 0.0;
  const auto result = std::from_chars(reinterpret_cast<const char*>(first),
                                      reinterpret_cast<const char*>(last), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Digits beyond the range of a double; the C conversion gives a signed huge value.
    const bool negative = first < last && *first == '-';
    return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  }
  // A lone "-" or "." has no digits and reads as 0. "1.2.3" reads as 1.2, because from_chars stops
  // at the second point.
  return result.ec == std::errc() ? value : 0.0;
}

bool scan_operand_at(const uint8_t* data, size_t& position, size_t end, PelContentToken& token,
                     int32_t depth, size_t& cells_left) {
  skip_white_and_comments(data, position, end);
  if (position >= end) return false;
  const uint8_t c = data[position];
  if (c == '(') {
    token.kind = ContentTokenKind::string;
    token.bytes = read_literal_string({data, end}, position);
    return true;
  }
  if (c == '<') {
    if (position + 1 < end && data[position + 1] == '<') {
      token.kind = ContentTokenKind::dictionary;
      token.dict_text = scan_dict_text(data, position, end);
      // An unbalanced dictionary leaves `position` at `end`, and the operand counts as unread.
      return !token.dict_text.empty();
    }
    token.kind = ContentTokenKind::string;
    // A single "<" opens a hex string.
    token.bytes = scan_hex_string(data, position, end);
    return true;
  }
  if (c == '/') {
    // The name runs to the next delimiter and is kept as written. A bare "/" gives an empty name.
    const size_t stop = word_end(data, position + 1, end);
    token.kind = ContentTokenKind::name;
    token.name.assign(reinterpret_cast<const char*>(data + position + 1), stop - position - 1);
    position = stop;
    return true;
  }
  if (c == '[') {
    token.kind = ContentTokenKind::array;
    token.items = scan_array_at(data, position, end, depth, cells_left);
    return true;
  }
  if (c == '+' || c == '-' || c == '.' || is_digit(c)) {
    size_t stop = position;
    if (c == '+' || c == '-') ++stop;
    while (stop < end && (is_digit(data[stop]) || data[stop] == '.')) ++stop;
    token.kind = ContentTokenKind::number;
    token.number = number_value(data + position, data + stop);
    position = stop;
    return true;
  }
  // Keywords are left to scan_content_token.
  return false;
}

}  // namespace

// Bytes that are not hex digits, such as white space, are ignored. An odd count pads the last
// digit, so "<ABC>" gives 0xAB, 0xC0. A "<<" is refused without moving.
std::vector<uint8_t> scan_hex_string(const uint8_t* data, size_t& position, size_t end) {
  std::vector<uint8_t> out;
  if (position >= end || data[position] != '<' ||
      (position + 1 < end && data[position + 1] == '<'))
    return out;
  ++position;
  int high = -1;
  while (position < end && data[position] != '>') {
    const int digit = hex_digit_or_none(data[position++]);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) out.push_back(static_cast<uint8_t>(high * 16));
  // The closing ">" is consumed when present; an unterminated string ends at `end`.
  if (position < end) ++position;
  return out;
}

// Returns the text from "<<" through its matching ">>". In "<< /A << /B 1 >> >>" the depth goes 1,
// 2, 1, 0.
std::string scan_dict_text(const uint8_t* data, size_t& position, size_t end) {
  if (position + 1 >= end || data[position] != '<' || data[position + 1] != '<') return {};
  const size_t start = position;
  size_t p = position + 2;
  int64_t depth = 1;
  while (p < end && depth >= 1) {
    const uint8_t c = data[p];
    if (c == '%') {
      skip_to_line_end(data, p, end);
    } else if (c == '(') {
      read_literal_string({data, end}, p);
    } else if (c == '<') {
      if (p + 1 < end && data[p + 1] == '<') {
        ++depth;
        p += 2;
      } else {
        scan_hex_string(data, p, end);
      }
    } else if (c == '>') {
      if (p + 1 < end && data[p + 1] == '>') {
        --depth;
        p += 2;
      } else {
        // A single ">" does not close the dictionary.
        ++p;
      }
    } else {
      ++p;
    }
  }
  // The dictionary never closed; reading stops at the end of the data.
  if (depth != 0) {
    position = end;
    return {};
  }
  position = p;
  return std::string(reinterpret_cast<const char*>(data + start), p - start);
}

std::vector<PelContentToken> scan_array(const uint8_t* data, size_t& position, size_t end) {
  // Each top-level call starts a fresh element budget.
  size_t cells_left = kRedactMaxOperandCells;
  return scan_array_at(data, position, end, 0, cells_left);
}

bool scan_operand(const uint8_t* data, size_t& position, size_t end, PelContentToken& token) {
  size_t cells_left = kRedactMaxOperandCells;
  return scan_operand_at(data, position, end, token, 0, cells_left);
}

// Returns the position after the token. Every token starts out reset.
size_t scan_content_token(const uint8_t* data, size_t position, size_t end, PelContentToken& token) {
  token = PelContentToken{};
  skip_white_and_comments(data, position, end);
  if (position >= end) return position;
  if (scan_operand(data, position, end, token)) return position;
  // An unbalanced dictionary was refused after it had filled members of the token.
  token = PelContentToken{};
  if (position >= end) return position;
  // A stray delimiter that begins no operand is consumed alone and leaves the kind none.
  if (is_delimiter(data[position])) return position + 1;
  // Operators, and words like "true" or "null", are read up to the next delimiter.
  const size_t stop = word_end(data, position, end);
  token.kind = ContentTokenKind::keyword;
  token.keyword.assign(reinterpret_cast<const char*>(data + position), stop - position);
  return stop;
}

size_t skip_inline_image_data(const uint8_t* data, size_t position, size_t end) {
  // The dictionary is read token by token, so an "ID" inside a string or name is not taken as the
  // start. It must stand between delimiters.
  for (;;) {
    skip_white_and_comments(data, position, end);
    if (position >= end) return end;
    if (position + 1 < end && data[position] == 'I' && data[position + 1] == 'D' &&
        (position == 0 || is_delimiter(data[position - 1])) &&
        (position + 2 >= end || is_delimiter(data[position + 2]))) {
      position += 2;
      break;
    }
    PelContentToken token;
    const size_t next = scan_content_token(data, position, end, token);
    // This forces progress on a token that consumed nothing.
    position = next > position ? next : position + 1;
  }
  // One white byte after ID, or a CR LF pair, belongs to the operator, not the image data.
  if (position < end) {
    if (data[position] == '\r' && position + 1 < end && data[position + 1] == '\n') {
      position += 2;
    } else if (is_white(data[position])) {
      ++position;
    }
  }
  for (size_t p = position; p + 1 < end; ++p) {
    if (data[p] != 'E' || data[p + 1] != 'I') continue;
    size_t after = p + 2;
    while (after < end && is_white(data[after])) ++after;
    if (after >= end) return p + 2;
    // EI ends the data when only white space follows it to the end, or when a white byte precedes
    // it and the first non-white byte after it is 0x21 to 0x7F. " EI Q" passes; "xEI Q" does not.
    if (data[after] >= 0x21 && data[after] <= 0x7F && p > 0 && is_white(data[p - 1])) return p + 2;
  }
  // No qualifying EI is found, so all the rest is taken as image data.
  return end;
}

// Trimmed as in the serializer: "-0.000000000" becomes "0".
void format_trimmed_number(char* buffer, size_t size, float value) {
  if (buffer == nullptr || size == 0) return;
  if (std::isnan(value)) value = 0.0f;
  // An infinite value has no number text; the largest float keeps its sign and size.
  if (std::isinf(value))
    value = value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  std::snprintf(buffer, size, "%.9f", static_cast<double>(value));
  size_t length = 0;
  while (length < size && buffer[length] != '\0') ++length;
  bool has_point = false;
  for (size_t i = 0; i < length; ++i) has_point = has_point || buffer[i] == '.';
  if (has_point) {
    while (length > 0 && buffer[length - 1] == '0') --length;
    if (length > 0 && buffer[length - 1] == '.') --length;
  }
  buffer[length] = '\0';
  if (length == 0 || (length == 1 && buffer[0] == '-')) {
    if (size >= 2) {
      buffer[0] = '0';
      buffer[1] = '\0';
    }
  }
}

float content_number_to_float(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) return 0.0f;
  return static_cast<float>(std::clamp(value, -kMax, kMax));
}

void append_number_operand(std::string& out, double value) {
  char text[kRedactNumberTextBytes];
  // The number is narrowed to float first, so it prints in single precision.
  format_trimmed_number(text, sizeof text, content_number_to_float(value));
  out.push_back(' ');
  out.append(text);
}

void append_hex_string(std::string& out, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.reserve(out.size() + bytes.size() * 2 + 2);
  out.push_back('<');
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  out.push_back('>');
}

// Keywords and none write nothing here; operators go through the line writers. For example, the
// array [1 (a)] is written as " [ 1<61>]".
void append_content_token(std::string& out, const PelContentToken& token) {
  switch (token.kind) {
    case ContentTokenKind::number:
      append_number_operand(out, token.number);
      break;
    case ContentTokenKind::string:
      // No space is added before a string: its "<" already ends the previous token.
      append_hex_string(out, token.bytes);
      break;
    case ContentTokenKind::name:
      out.append(" /");
      out.append(token.name);
      break;
    case ContentTokenKind::array:
      out.append(" [");
      for (const PelContentToken& item : token.items) append_content_token(out, item);
      out.push_back(']');
      break;
    case ContentTokenKind::dictionary:
      out.push_back(' ');
      // A dictionary is written back as the text it was read from.
      out.append(token.dict_text);
      break;
    case ContentTokenKind::none:
    case ContentTokenKind::keyword:
      break;
  }
}

void append_operator_line(std::string& out, const std::string& op) {
  out.push_back(' ');
  out.append(op);
  out.push_back('\n');
}

// This writes no leading space, for an operator that begins its line with no operands.
void append_bare_operator_line(std::string& out, const std::string& op) {
  out.append(op);
  out.push_back('\n');
}

}  // namespace PelExtract
