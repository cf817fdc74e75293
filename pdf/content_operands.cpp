#include "pdf/content_operands.h"

#include <algorithm>
#include <string_view>

#include "pdf/limits.h"
#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

bool is_delimiter_or_space(uint8_t c) { return is_pdf_whitespace(c) || is_pdf_delimiter(c); }

void skip_comment(const std::vector<uint8_t>& buffer, size_t& p) {
  while (p < buffer.size() && buffer[p] != '\n' && buffer[p] != '\r') ++p;
}

// Steps over an array nested too deeply to read, by bracket count alone.
void skip_deep_array(const std::vector<uint8_t>& buffer, size_t& p) {
  int depth = 0;
  for (; p < buffer.size(); ++p) {
    if (buffer[p] == '[') {
      ++depth;
    } else if (buffer[p] == ']' && --depth == 0) {
      ++p;
      return;
    }
  }
}

bool read_value(const std::vector<uint8_t>& buffer, size_t& position, PelContentValue& value,
                int depth);

std::vector<PelContentValue> read_array(const std::vector<uint8_t>& buffer, size_t& position,
                                        int depth) {
  std::vector<PelContentValue> items;
  if (position >= buffer.size() || buffer[position] != '[') return items;
  if (depth >= kMaxValueNestingDepth) {
    skip_deep_array(buffer, position);
    return items;
  }
  ++position;
  while (true) {
    skip_content_space_and_comments(buffer, position);
    if (position >= buffer.size()) return items;
    if (buffer[position] == ']') {
      ++position;
      return items;
    }
    // Read in place: text arrays hold dozens of items, each too large to copy cheaply.
    if (read_value(buffer, position, items.emplace_back(), depth + 1)) continue;
    items.pop_back();
    if (position < buffer.size()) ++position;
  }
}

bool read_value(const std::vector<uint8_t>& buffer, size_t& position, PelContentValue& value,
                int depth) {
  skip_content_space_and_comments(buffer, position);
  if (position >= buffer.size()) return false;
  const uint8_t c = buffer[position];
  if (c == '(') {
    value.type = kContentString;
    value.bytes = read_literal_string(buffer, position);
    return true;
  }
  if (c == '<' && position + 1 < buffer.size() && buffer[position + 1] == '<') {
    value.type = kContentDict;
    value.dict_text = read_content_dict_text(buffer, position);
    return !value.dict_text.empty();
  }
  if (c == '<') {
    value.type = kContentString;
    value.bytes = read_hex_string(buffer, position);
    return true;
  }
  if (c == '/') {
    value.type = kContentName;
    const size_t start = ++position;
    while (position < buffer.size() && !is_delimiter_or_space(buffer[position])) ++position;
    value.name = decode_pdf_name(std::string_view(
        reinterpret_cast<const char*>(buffer.data()) + start, position - start));
    return true;
  }
  if (c == '[') {
    value.type = kContentArray;
    value.items = read_array(buffer, position, depth);
    return true;
  }
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
    value.type = kContentNumber;
    const size_t start = position;
    if (c == '+' || c == '-') ++position;
    while (position < buffer.size() &&
           ((buffer[position] >= '0' && buffer[position] <= '9') || buffer[position] == '.')) {
      ++position;
    }
    size_t used = 0;
    value.number = parse_real(as_text(std::span(buffer).subspan(start, position - start)), &used);
    return true;
  }
  return false;
}

void skip_literal_string(const std::vector<uint8_t>& buffer, size_t& position) {
  size_t p = position + 1;
  int64_t depth = 1;
  while (p < buffer.size() && depth > 0) {
    const uint8_t c = buffer[p++];
    if (c == '\\') {
      if (p < buffer.size()) ++p;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    }
  }
  position = p;
}

void skip_hex_string(const std::vector<uint8_t>& buffer, size_t& position) {
  size_t p = position + 1;
  while (p < buffer.size() && buffer[p] != '>') ++p;
  position = p < buffer.size() ? p + 1 : p;
}

bool skip_value(const std::vector<uint8_t>& buffer, size_t& position, int depth) {
  skip_content_space_and_comments(buffer, position);
  if (position >= buffer.size()) return false;
  const uint8_t c = buffer[position];
  if (c == '(') {
    skip_literal_string(buffer, position);
    return true;
  }
  if (c == '<' && position + 1 < buffer.size() && buffer[position + 1] == '<') {
    return !read_content_dict_text(buffer, position).empty();
  }
  if (c == '<') {
    skip_hex_string(buffer, position);
    return true;
  }
  if (c == '/') {
    ++position;
    while (position < buffer.size() && !is_delimiter_or_space(buffer[position])) ++position;
    return true;
  }
  if (c == '[') {
    if (depth >= kMaxValueNestingDepth) {
      skip_deep_array(buffer, position);
      return true;
    }
    ++position;
    while (true) {
      skip_content_space_and_comments(buffer, position);
      if (position >= buffer.size()) return true;
      if (buffer[position] == ']') {
        ++position;
        return true;
      }
      if (skip_value(buffer, position, depth + 1)) continue;
      if (position < buffer.size()) ++position;
    }
  }
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
    if (c == '+' || c == '-') ++position;
    while (position < buffer.size() &&
           ((buffer[position] >= '0' && buffer[position] <= '9') || buffer[position] == '.')) {
      ++position;
    }
    return true;
  }
  return false;
}

}  // namespace

void skip_content_space_and_comments(const std::vector<uint8_t>& buffer, size_t& position) {
  while (position < buffer.size()) {
    if (is_pdf_whitespace(buffer[position])) {
      ++position;
    } else if (buffer[position] == '%') {
      skip_comment(buffer, position);
    } else {
      break;
    }
  }
}

bool read_content_value(const std::vector<uint8_t>& buffer, size_t& position,
                        PelContentValue& value) {
  return read_value(buffer, position, value, 0);
}

bool skip_content_value(const std::vector<uint8_t>& buffer, size_t& position) {
  return skip_value(buffer, position, 0);
}

std::vector<PelContentValue> read_content_array(const std::vector<uint8_t>& buffer,
                                                size_t& position) {
  return read_array(buffer, position, 0);
}

std::string read_content_dict_text(const std::vector<uint8_t>& buffer, size_t& position) {
  if (position + 1 >= buffer.size() || buffer[position] != '<' || buffer[position + 1] != '<') {
    return {};
  }
  const size_t start = position;
  size_t p = position + 2;
  int depth = 1;
  while (depth >= 1 && p < buffer.size()) {
    const uint8_t c = buffer[p];
    const bool next_same = p + 1 < buffer.size() && buffer[p + 1] == c;
    if (c == '%') {
      skip_comment(buffer, p);
    } else if (c == '(') {
      read_literal_string(buffer, p);
    } else if (c == '<' && next_same) {
      ++depth;
      p += 2;
    } else if (c == '<') {
      read_hex_string(buffer, p);
    } else if (c == '>' && next_same) {
      --depth;
      p += 2;
    } else {
      ++p;
    }
  }
  position = p;
  if (depth != 0) return {};
  return std::string(buffer.begin() + static_cast<ptrdiff_t>(start),
                     buffer.begin() + static_cast<ptrdiff_t>(p));
}

namespace {

// The first filter of an inline image's dictionary, from the value read after the key.
void note_inline_filter(const PelContentValue& key, const PelContentValue& value,
                        std::string& first_filter) {
  if (key.type != kContentName || (key.name != "F" && key.name != "Filter")) return;
  if (value.type == kContentName) {
    first_filter = value.name;
  } else if (value.type == kContentArray && !value.items.empty() &&
             value.items[0].type == kContentName) {
    first_filter = value.items[0].name;
  }
}

// ASCII data ends at its own end-of-data mark, which may stand right before "EI" with no white
// space between: the position after "EI" then, else npos.
size_t ascii_data_end(const std::vector<uint8_t>& buffer, size_t position,
                      std::string_view first_filter) {
  std::string_view mark;
  if (first_filter == "AHx" || first_filter == "ASCIIHexDecode") mark = ">";
  if (first_filter == "A85" || first_filter == "ASCII85Decode") mark = "~>";
  if (mark.empty()) return std::string::npos;
  const auto found = std::search(buffer.begin() + static_cast<ptrdiff_t>(position), buffer.end(),
                                 mark.begin(), mark.end());
  if (found == buffer.end()) return std::string::npos;
  size_t p = static_cast<size_t>(found - buffer.begin()) + mark.size();
  while (p < buffer.size() && is_pdf_whitespace(buffer[p])) ++p;
  if (p + 1 < buffer.size() && buffer[p] == 'E' && buffer[p + 1] == 'I' &&
      (p + 2 >= buffer.size() || is_delimiter_or_space(buffer[p + 2])))
    return p + 2;
  return std::string::npos;
}

}  // namespace

void skip_inline_image_dict(const std::vector<uint8_t>& buffer, size_t& position) {
  const size_t size = buffer.size();
  std::string first_filter;
  PelContentValue previous;
  while (true) {
    skip_content_space_and_comments(buffer, position);
    if (position >= size) return;
    const size_t p = position;
    if (p + 1 < size && buffer[p] == 'I' && buffer[p + 1] == 'D' &&
        (p == 0 || is_delimiter_or_space(buffer[p - 1])) &&
        (p + 2 >= size || is_delimiter_or_space(buffer[p + 2]))) {
      position = p + 2;
      if (position < size && buffer[position] == '\r') {
        ++position;
        if (position < size && buffer[position] == '\n') ++position;
      } else if (position < size && (buffer[position] == '\n' || buffer[position] == 0 ||
                                     buffer[position] == '\t' || buffer[position] == '\f' ||
                                     buffer[position] == ' ')) {
        ++position;
      }
      break;
    }
    PelContentValue value;
    if (read_content_value(buffer, position, value)) {
      note_inline_filter(previous, value, first_filter);
      previous = std::move(value);
      continue;
    }
    if (position >= size) return;
    const size_t before = position;
    while (position < size && !is_delimiter_or_space(buffer[position])) ++position;
    if (position == before) ++position;
  }
  if (const size_t end = ascii_data_end(buffer, position, first_filter); end != std::string::npos) {
    position = end;
    return;
  }
  for (size_t p = position; p + 1 < size; ++p) {
    if (buffer[p] == 'E' && buffer[p + 1] == 'I' && p > 0 && is_pdf_whitespace(buffer[p - 1]) &&
        (p + 2 >= size || is_delimiter_or_space(buffer[p + 2]))) {
      position = p + 2;
      return;
    }
  }
  position = size;
}

}  // namespace PelExtract
