#include "pdf/content_operands.h"

#include <algorithm>
#include <string_view>

#include "pdf/limits.h"
#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

using Bytes = std::span<const uint8_t>;

bool is_delimiter_or_space(uint8_t c) { return is_pdf_whitespace(c) || is_pdf_delimiter(c); }

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

void skip_comment(Bytes buffer, size_t& p) {
  while (p < buffer.size() && buffer[p] != '\n' && buffer[p] != '\r') ++p;
}

// Steps over an array nested too deeply to read, by bracket count; strings and comments are
// stepped over whole.
void skip_deep_array(Bytes buffer, size_t& p) {
  int depth = 0;
  while (p < buffer.size()) {
    const uint8_t c = buffer[p];
    if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      ++p;
      return;
    } else if (c == '(') {
      p = literal_string_end(buffer, p);
      continue;
    } else if (c == '<' && !(p + 1 < buffer.size() && buffer[p + 1] == '<')) {
      p = hex_string_end(buffer, p);
      continue;
    } else if (c == '%') {
      skip_comment(buffer, p);
      continue;
    }
    ++p;
  }
}

// From "<<" to just after its matching ">>"; false with the position at the size when the
// dictionary is not balanced.
bool step_over_dict(Bytes buffer, size_t& position) {
  size_t p = position + 2;
  int depth = 1;
  while (depth >= 1 && p < buffer.size()) {
    const uint8_t c = buffer[p];
    const bool next_same = p + 1 < buffer.size() && buffer[p + 1] == c;
    if (c == '%') {
      skip_comment(buffer, p);
    } else if (c == '(') {
      p = literal_string_end(buffer, p);
    } else if (c == '<' && next_same) {
      ++depth;
      p += 2;
    } else if (c == '<') {
      p = hex_string_end(buffer, p);
    } else if (c == '>' && next_same) {
      --depth;
      p += 2;
    } else {
      ++p;
    }
  }
  position = p;
  return depth == 0;
}

// Byte buffers kept in a pool at most, and the largest one kept.
constexpr size_t kContentPoolMaxBuffers = 4096;
constexpr size_t kContentPoolMaxBytes = 4096;

void recycle_bytes(std::vector<uint8_t>& bytes, PelContentValuePool* pool) {
  if (pool == nullptr || bytes.capacity() == 0 || bytes.capacity() > kContentPoolMaxBytes ||
      pool->byte_buffers.size() >= kContentPoolMaxBuffers) {
    bytes.clear();
    return;
  }
  bytes.clear();
  pool->byte_buffers.push_back(std::move(bytes));
  bytes = {};
}

// Keeps the items before `keep`; the bytes of the others go to the pool.
void truncate_items(std::vector<PelContentValue>& items, size_t keep, PelContentValuePool* pool) {
  for (size_t i = keep; i < items.size(); ++i) recycle_bytes(items[i].bytes, pool);
  items.resize(keep);
}

// A value about to be read as `type`: the fields of other types are emptied, as in a fresh value.
void prepare_value(PelContentValue& value, int32_t type, PelContentValuePool* pool) {
  value.type = type;
  value.number = 0.0;
  if (type != kContentName) value.name.clear();
  if (type != kContentString) {
    recycle_bytes(value.bytes, pool);
  } else if (value.bytes.capacity() == 0 && pool != nullptr && !pool->byte_buffers.empty()) {
    value.bytes = std::move(pool->byte_buffers.back());
    pool->byte_buffers.pop_back();
  }
  if (type != kContentArray && !value.items.empty()) truncate_items(value.items, 0, pool);
  if (type != kContentDict) value.dict_text.clear();
}

// The one reading of content operands. With kKeep the operand is built into `value`; without, it
// is only stepped over, and both stop on the same byte with the same answer, so scans that need
// only the operators see those the interpreter executes.
template <bool kKeep>
bool lex_value(Bytes buffer, size_t& position, PelContentValue* value, int depth,
               PelContentValuePool* pool);

// With kKeep, `items` holds what an earlier read left: its items are read over, in place, and
// those left over go to the pool.
template <bool kKeep>
void lex_array(Bytes buffer, size_t& position, std::vector<PelContentValue>* items, int depth,
               PelContentValuePool* pool) {
  size_t used = 0;
  auto finish = [&] {
    if constexpr (kKeep) truncate_items(*items, used, pool);
  };
  if (depth >= kMaxValueNestingDepth) {
    skip_deep_array(buffer, position);
    finish();
    return;
  }
  ++position;
  while (true) {
    skip_content_space_and_comments(buffer, position);
    if (position >= buffer.size()) {
      finish();
      return;
    }
    if (buffer[position] == ']') {
      ++position;
      finish();
      return;
    }
    if constexpr (kKeep) {
      // Read in place: text arrays hold dozens of items, each too large to copy cheaply.
      PelContentValue& item = used < items->size() ? (*items)[used] : items->emplace_back();
      if (lex_value<true>(buffer, position, &item, depth + 1, pool)) {
        ++used;
        continue;
      }
    } else {
      if (lex_value<false>(buffer, position, nullptr, depth + 1, pool)) continue;
    }
    if (position < buffer.size()) ++position;
  }
}

template <bool kKeep>
bool lex_value(Bytes buffer, size_t& position, PelContentValue* value, int depth,
               PelContentValuePool* pool) {
  skip_content_space_and_comments(buffer, position);
  if (position >= buffer.size()) return false;
  const uint8_t c = buffer[position];
  const size_t start = position;
  if (c == '(') {
    if constexpr (kKeep) {
      prepare_value(*value, kContentString, pool);
      read_literal_string_into(buffer, position, value->bytes);
    } else {
      position = literal_string_end(buffer, position);
    }
    return true;
  }
  if (c == '<' && position + 1 < buffer.size() && buffer[position + 1] == '<') {
    const bool balanced = step_over_dict(buffer, position);
    if constexpr (kKeep) {
      prepare_value(*value, kContentDict, pool);
      if (balanced) {
        value->dict_text.assign(reinterpret_cast<const char*>(buffer.data()) + start,
                                position - start);
      } else {
        value->dict_text.clear();
      }
    }
    return balanced;
  }
  if (c == '<') {
    if constexpr (kKeep) {
      prepare_value(*value, kContentString, pool);
      read_hex_string_into(buffer, position, value->bytes);
    } else {
      position = hex_string_end(buffer, position);
    }
    return true;
  }
  if (c == '/') {
    ++position;
    while (position < buffer.size() && !is_delimiter_or_space(buffer[position])) ++position;
    if constexpr (kKeep) {
      prepare_value(*value, kContentName, pool);
      decode_pdf_name_into(as_text(buffer.subspan(start + 1, position - start - 1)), value->name);
    }
    return true;
  }
  if (c == '[') {
    if constexpr (kKeep) {
      prepare_value(*value, kContentArray, pool);
      lex_array<true>(buffer, position, &value->items, depth, pool);
    } else {
      lex_array<false>(buffer, position, nullptr, depth, pool);
    }
    return true;
  }
  if (c == '+' || c == '-' || c == '.' || is_digit(c)) {
    if (c == '+' || c == '-') ++position;
    while (position < buffer.size() && (is_digit(buffer[position]) || buffer[position] == '.')) {
      ++position;
    }
    if constexpr (kKeep) {
      prepare_value(*value, kContentNumber, pool);
      size_t used = 0;
      value->number = parse_real(as_text(buffer.subspan(start, position - start)), &used);
    }
    return true;
  }
  return false;
}

}  // namespace

void skip_content_space_and_comments(std::span<const uint8_t> buffer, size_t& position) {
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

bool read_content_value(std::span<const uint8_t> buffer, size_t& position,
                        PelContentValue& value, PelContentValuePool* pool) {
  return lex_value<true>(buffer, position, &value, 0, pool);
}

bool skip_content_value(std::span<const uint8_t> buffer, size_t& position) {
  return lex_value<false>(buffer, position, nullptr, 0, nullptr);
}

std::string read_content_dict_text(std::span<const uint8_t> buffer, size_t& position) {
  if (position + 1 >= buffer.size() || buffer[position] != '<' || buffer[position + 1] != '<') {
    return {};
  }
  const size_t start = position;
  if (!step_over_dict(buffer, position)) return {};
  return std::string(reinterpret_cast<const char*>(buffer.data()) + start, position - start);
}

namespace {

// What an inline image's dictionary says of its data: the first filter, and the numbers that give
// the length of unfiltered samples.
struct PelInlineImageShape {
  std::string first_filter;
  bool filtered = false;
  double width = -1.0;
  double height = -1.0;
  double bits = -1.0;
  int32_t components = 0;  // 0: unknown (a colour space named in the resources)
  bool mask = false;
};

int32_t inline_space_components(const PelContentValue& value) {
  const PelContentValue* name = &value;
  if (value.type == kContentArray && !value.items.empty()) name = &value.items[0];
  if (name->type != kContentName) return 0;
  const std::string& n = name->name;
  if (n == "G" || n == "DeviceGray" || n == "CalGray" || n == "I" || n == "Indexed") return 1;
  if (n == "RGB" || n == "DeviceRGB" || n == "CalRGB" || n == "Lab") return 3;
  if (n == "CMYK" || n == "DeviceCMYK") return 4;
  return 0;
}

void note_inline_entry(const PelContentValue& key, const PelContentValue& value,
                       PelInlineImageShape& shape) {
  if (key.type != kContentName) return;
  const std::string& k = key.name;
  const double number = value.type == kContentNumber ? value.number : -1.0;
  if (k == "F" || k == "Filter") {
    if (value.type == kContentName) {
      shape.first_filter = value.name;
      shape.filtered = true;
    } else if (value.type == kContentArray && !value.items.empty()) {
      if (value.items[0].type == kContentName) shape.first_filter = value.items[0].name;
      shape.filtered = true;
    }
  } else if (k == "W" || k == "Width") {
    shape.width = number;
  } else if (k == "H" || k == "Height") {
    shape.height = number;
  } else if (k == "BPC" || k == "BitsPerComponent") {
    shape.bits = number;
  } else if (k == "CS" || k == "ColorSpace") {
    shape.components = inline_space_components(value);
  }
}

// The end of "EI" when it stands where unfiltered samples of the declared size end (white space
// before it allowed), else npos: data whose last bytes touch "EI" ends there, as readers take it.
size_t declared_data_end(std::span<const uint8_t> buffer, size_t position,
                         const PelInlineImageShape& shape) {
  if (shape.filtered) return std::string::npos;
  const int32_t components = shape.mask ? 1 : shape.components;
  const double bits = shape.mask ? 1.0 : shape.bits;
  if (components == 0 || !(shape.width >= 1.0) || !(shape.height >= 1.0) || !(bits >= 1.0) ||
      shape.width > static_cast<double>(buffer.size()) * 8.0 ||
      shape.height > static_cast<double>(buffer.size()) || bits > 16.0)
    return std::string::npos;
  const auto row_bits = static_cast<uint64_t>(shape.width) * static_cast<uint64_t>(components) *
                        static_cast<uint64_t>(bits);
  const uint64_t length = (row_bits + 7) / 8 * static_cast<uint64_t>(shape.height);
  if (length > buffer.size() - position) return std::string::npos;
  size_t p = position + static_cast<size_t>(length);
  while (p < buffer.size() && is_pdf_whitespace(buffer[p])) ++p;
  if (p + 1 < buffer.size() && buffer[p] == 'E' && buffer[p + 1] == 'I' &&
      (p + 2 >= buffer.size() || is_delimiter_or_space(buffer[p + 2])))
    return p + 2;
  return std::string::npos;
}

// ASCII data ends at its own end-of-data mark, which may stand right before "EI" with no white
// space between: the position after "EI" then, else npos.
size_t ascii_data_end(std::span<const uint8_t> buffer, size_t position,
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

void skip_inline_image_dict(std::span<const uint8_t> buffer, size_t& position,
                            bool* image_mask, std::array<double, 2>* image_size) {
  const size_t size = buffer.size();
  PelInlineImageShape shape;
  struct ShapeReport {
    bool* mask;
    std::array<double, 2>* size;
    const PelInlineImageShape& shape;
    ~ShapeReport() {
      if (mask != nullptr) *mask = shape.mask;
      if (size != nullptr) *size = {std::max(shape.width, 0.0), std::max(shape.height, 0.0)};
    }
  } report{image_mask, image_size, shape};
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
      note_inline_entry(previous, value, shape);
      previous = std::move(value);
      continue;
    }
    if (position >= size) return;
    const size_t before = position;
    while (position < size && !is_delimiter_or_space(buffer[position])) ++position;
    if (position == before) ++position;
    // A boolean is a bare word to the operand lexer.
    const std::string_view word(reinterpret_cast<const char*>(buffer.data()) + before,
                                position - before);
    if (previous.type == kContentName && (previous.name == "IM" || previous.name == "ImageMask"))
      shape.mask = word == "true";
    previous = {};
  }
  if (const size_t end = ascii_data_end(buffer, position, shape.first_filter);
      end != std::string::npos) {
    position = end;
    return;
  }
  if (const size_t end = declared_data_end(buffer, position, shape); end != std::string::npos) {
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
