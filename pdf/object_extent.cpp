#include "pdf/object_extent.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

constexpr size_t npos = std::string_view::npos;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte == 0 || is_text_whitespace(byte);
}
// White space, NUL or a delimiter: a table, as the body scan asks it of every byte of an object.
constexpr std::array<bool, 256> kTokenEnds = [] {
  std::array<bool, 256> ends{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<uint8_t>(byte);
    ends[b] = b == 0 || is_text_whitespace(b) || is_pdf_delimiter(b);
  }
  return ends;
}();
bool ends_token(char c) { return kTokenEnds[static_cast<uint8_t>(c)]; }

bool is_unsigned_integer(std::string_view token) {
  return !token.empty() && std::all_of(token.begin(), token.end(), is_digit);
}

// Moves `p` back over the bytes that `accept` takes; false when there are none.
template <typename Accept>
bool step_back_over(std::string_view image, size_t& p, Accept accept) {
  const size_t start = p;
  while (p > 0 && accept(image[p - 1])) --p;
  return p != start;
}

// Where the object header "N G obj" whose keyword starts at `keyword` begins, when the header
// stands as tokens of its own; npos otherwise.
size_t header_start(std::string_view image, size_t keyword) {
  const size_t after = keyword + 3;
  if (after < image.size() && !ends_token(image[after])) return npos;
  size_t p = keyword;
  if (!step_back_over(image, p, is_blank) || !step_back_over(image, p, is_digit) ||
      !step_back_over(image, p, is_blank) || !step_back_over(image, p, is_digit)) {
    return npos;
  }
  if (p > 0 && !ends_token(image[p - 1])) return npos;
  return p;
}

// Whether the next object (or the file's cross-reference section) begins at `at`.
bool next_object_begins(std::string_view image, size_t at) {
  const std::string_view rest = image.substr(at, kObjectHeaderWindow);
  int32_t number = 0;
  int32_t generation = 0;
  return parse_object_header(rest, &number, &generation) || rest.starts_with("xref") ||
         rest.starts_with("trailer") || rest.starts_with("startxref");
}

// Just after the first "endobj" at or after `from` that the next object follows: the place up to
// which a string may run. The size when there is none.
size_t certain_object_boundary(std::string_view image, size_t from) {
  for (size_t k = image.find("endobj", from); k != npos; k = image.find("endobj", k + 6)) {
    const size_t next = skip_space_and_comments(image, k + 6, image.size());
    if (next >= image.size() || next_object_begins(image, next)) return k + 6;
  }
  return image.size();
}

// The regular token (no delimiter, no white space) at `p`.
std::string_view regular_token_at(std::string_view image, size_t p) {
  size_t end = p;
  while (end < image.size() && !ends_token(image[end])) ++end;
  return image.substr(p, end - p);
}

}  // namespace

size_t raw_object_end(std::string_view image, size_t from, bool at_endobj) {
  for (size_t k = image.find("obj", from); k != npos; k = image.find("obj", k + 3)) {
    if (k >= from + 3 && image.substr(k - 3, 3) == "end") {
      if (at_endobj) return k - 3;
      continue;
    }
    const size_t header = header_start(image, k);
    if (header != npos && header >= from) return header;
  }
  return image.size();
}

PelBodyScan scan_object_body(std::string_view image, size_t from) {
  const size_t n = image.size();
  const std::span<const uint8_t> bytes = as_bytes(image);
  // Strings may run as far as this; computed once a string passes the first raw cut.
  size_t raw_cut = npos;
  size_t string_limit = npos;
  // The starts of the two integer tokens just read, for a header "N G obj".
  size_t integers[2] = {npos, npos};
  auto forget_integers = [&] { integers[0] = integers[1] = npos; };
  size_t p = from;
  while (p < n) {
    const char c = image[p];
    if (is_space(c)) {
      ++p;
    } else if (c == '%') {
      while (p < n && image[p] != '\n' && image[p] != '\r') ++p;
    } else if (c == '<' && p + 1 < n && image[p + 1] == '<') {
      p += 2;
      forget_integers();
    } else if (c == '(' || c == '<') {
      bool closed = false;
      const size_t end = c == '(' ? literal_string_end(bytes, p, &closed)
                                  : hex_string_end(bytes, p, &closed);
      if (!closed) return {PelBodyStop::open_string, p};
      if (raw_cut == npos) raw_cut = raw_object_end(image, from, true);
      if (end > raw_cut) {
        if (string_limit == npos) string_limit = certain_object_boundary(image, from);
        if (end > string_limit) return {PelBodyStop::open_string, p};
      }
      p = end;
      forget_integers();
    } else if (c == '/') {
      p = p + 1 + regular_token_at(image, p + 1).size();
      forget_integers();
    } else if (is_pdf_delimiter(static_cast<uint8_t>(c))) {
      ++p;
      forget_integers();
    } else {
      const std::string_view token = regular_token_at(image, p);
      if (token == "endobj") return {PelBodyStop::endobj, p};
      if (token == "stream") return {PelBodyStop::stream, p};
      if (token == "obj" && integers[0] != npos) return {PelBodyStop::next_header, integers[0]};
      if (is_unsigned_integer(token)) {
        integers[0] = integers[1];
        integers[1] = p;
      } else {
        forget_integers();
      }
      p += token.size();
    }
  }
  return {PelBodyStop::end_of_text, n};
}

namespace {

// How plain_dictionary_body treats each byte: most are stepped over at once; the last letters of
// "obj" (and so "endobj") and "stream" are checked for those words.
enum class PlainByte : uint8_t { passed, angle, word_end, refused };
constexpr std::array<PlainByte, 256> kPlainBytes = [] {
  std::array<PlainByte, 256> kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<uint8_t>(byte);
    PlainByte kind = PlainByte::passed;
    if (b == '<' || b == '>') {
      kind = PlainByte::angle;
    } else if (b == 'j' || b == 'm') {
      kind = PlainByte::word_end;
    } else if (b == 0 || b == '(' || b == ')' || b == '%') {
      kind = PlainByte::refused;  // strings, comments, NUL
    }
    kinds[b] = kind;
  }
  return kinds;
}();

// Where the first byte at or after `p` that is not passed stands (the size when none). Eight
// bytes are looked up at a time: page dictionaries are mostly names and numbers.
size_t next_unpassed_byte(std::string_view image, size_t p) {
  const auto passed = [&](size_t at) {
    return kPlainBytes[static_cast<uint8_t>(image[at])] == PlainByte::passed;
  };
  while (p + 8 <= image.size() && passed(p) & passed(p + 1) & passed(p + 2) & passed(p + 3) &
                                      passed(p + 4) & passed(p + 5) & passed(p + 6) &
                                      passed(p + 7)) {
    p += 8;
  }
  while (p < image.size() && passed(p)) ++p;
  return p;
}

}  // namespace

std::string_view plain_dictionary_body(std::string_view image, size_t from) {
  const size_t n = image.size();
  if (image.substr(from, 2) != "<<") return {};
  int64_t depth = 1;
  size_t p = from + 2;
  while (depth > 0) {
    p = next_unpassed_byte(image, p);
    if (p >= n) return {};
    const char c = image[p];
    switch (kPlainBytes[static_cast<uint8_t>(c)]) {
      case PlainByte::angle:
        // A single one starts a hexadecimal string, or is a stray byte.
        if (p + 1 >= n || image[p + 1] != c) return {};
        depth += c == '<' ? 1 : -1;
        p += 2;
        break;
      case PlainByte::word_end:
        // Any spelling of the words, even inside a name, leaves the body to the whole parse.
        if (c == 'j' ? p >= from + 2 && image.substr(p - 2, 3) == "obj"
                     : p >= from + 5 && image.substr(p - 5, 6) == "stream") {
          return {};
        }
        ++p;
        break;
      default:
        return {};
    }
  }
  size_t after = p;
  while (after < n && is_text_whitespace(static_cast<uint8_t>(image[after]))) ++after;
  if (regular_token_at(image, after) != "endobj") return {};
  return image.substr(from, after - from);
}

std::string_view plain_dictionary_of_body(std::string_view body) {
  while (!body.empty() && is_text_whitespace(static_cast<uint8_t>(body.back()))) {
    body.remove_suffix(1);
  }
  return body;
}

size_t object_body_end(std::string_view image, size_t from, size_t* stream_limit) {
  *stream_limit = npos;
  const PelBodyScan scan = scan_object_body(image, from);
  switch (scan.stop) {
    case PelBodyStop::endobj:
    case PelBodyStop::next_header:
    case PelBodyStop::end_of_text:
      return scan.position;
    case PelBodyStop::stream:
      *stream_limit = scan.position + 6;
      return raw_object_end(image, from, true);
    case PelBodyStop::open_string:
      break;
  }
  const size_t cut = raw_object_end(image, from, true);
  *stream_limit = cut;
  return cut;
}

}  // namespace PelExtract
