#include "pdf/dict_text.h"

#include <algorithm>
#include <array>

#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

bool ends_name_in_value(char c) {
  return is_text_whitespace(static_cast<uint8_t>(c)) || c == '/' || c == '<' || c == '>' ||
         c == '[' || c == ']' || c == '(' || c == ')';
}

bool at_pair(std::string_view text, size_t p, char a, char b) {
  return p + 1 < text.size() && text[p] == a && text[p + 1] == b;
}

// Name at `p` (on its slash) as a view; `p` is left on the byte that ends it.
std::string_view name_view_at(std::string_view text, size_t& p) {
  const size_t start = ++p;
  while (p < text.size() && !is_text_whitespace(static_cast<uint8_t>(text[p])) &&
         !is_pdf_delimiter(static_cast<uint8_t>(text[p]))) {
    ++p;
  }
  return text.substr(start, p - start);
}

// Whether the name `/key` is written anywhere from `p` on (as a key or not), spelt plainly.
bool spells_name_from(std::string_view text, std::string_view key, size_t p) {
  for (size_t q = text.find(key, p); q != std::string_view::npos; q = text.find(key, q + 1)) {
    const size_t end = q + key.size();
    if (q > 0 && text[q - 1] == '/' &&
        (end == text.size() || is_text_whitespace(static_cast<uint8_t>(text[end])) ||
         is_pdf_delimiter(static_cast<uint8_t>(text[end])))) {
      return true;
    }
  }
  return false;
}

// Position of the value after the key, whitespace and comments skipped; npos when missing or at
// the end.
size_t value_start(std::string_view text, std::string_view key) {
  size_t p = key_value_position(text, key);
  if (p == std::string_view::npos) return p;
  p = skip_space_and_comments(text, p, text.size());
  return p < text.size() ? p : std::string_view::npos;
}

// Where a scan byte by byte goes on from `p`: past the whole literal string, hexadecimal string
// or comment that starts there (to the size when it is left open), past a "<<" (no string), or
// to the next byte.
size_t scan_step(std::string_view text, size_t p) {
  const char c = text[p];
  if (c == '(') return literal_string_end(as_bytes(text), p);
  if (c == '<') return at_pair(text, p, '<', '<') ? p + 2 : hex_string_end(as_bytes(text), p);
  if (c == '%') {
    while (p < text.size() && text[p] != '\n' && text[p] != '\r') ++p;
    return p;
  }
  return p + 1;
}

enum class Container { dictionary, array };

// The bytes count_to_close acts on; it steps over every other byte at once.
constexpr std::array<bool, 256> kCountedBytes = [] {
  std::array<bool, 256> counted{};
  for (const char c : std::string_view("<>[]()%")) counted[static_cast<uint8_t>(c)] = true;
  return counted;
}();

// Position of the closer that balances the first opener at or after `start`, npos when there is
// none. With `whole_strings` the bytes of strings and comments are not counted.
size_t count_to_close(std::string_view text, size_t start, Container kind, bool whole_strings) {
  const bool dictionary = kind == Container::dictionary;
  const size_t n = text.size();
  int depth = 0;
  size_t p = start;
  while (p < n) {
    while (p < n && !kCountedBytes[static_cast<uint8_t>(text[p])]) ++p;
    if (p >= n) break;
    const char c = text[p];
    const bool doubled = p + 1 < n && text[p + 1] == c;
    if (dictionary ? c == '<' && doubled : c == '[') {
      ++depth;
      p += dictionary ? 2 : 1;
    } else if (dictionary ? c == '>' && doubled : c == ']') {
      if (depth > 0 && --depth == 0) return p;
      p += dictionary ? 2 : 1;
    } else if (whole_strings && (c == '(' || c == '<' || c == '%')) {
      p = scan_step(text, p);
    } else {
      ++p;
    }
  }
  return std::string_view::npos;
}

// Strings and comments are read whole, so a "]" or ">>" inside one ends nothing; text whose
// strings never close (unbalanced parentheses) falls back to the count of every byte.
size_t balancing_close(std::string_view text, size_t start, Container kind) {
  const size_t close = count_to_close(text, start, kind, true);
  return close != std::string_view::npos ? close : count_to_close(text, start, kind, false);
}

template <size_t N>
bool parse_fixed_numbers(std::string_view text, std::array<float, N>& out) {
  const size_t open = text.find('[');
  const size_t close = text.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return false;
  }
  std::array<float, N> values{};
  size_t p = open + 1;
  for (size_t k = 0; k < N; ++k) {
    while (p < close && is_text_whitespace(static_cast<uint8_t>(text[p]))) ++p;
    if (p >= close) return false;
    size_t used = 0;
    const double v = parse_real(text.substr(p, close - p), &used);
    if (used == 0) return false;
    values[k] = static_cast<float>(v);
    p += used;
  }
  out = values;
  return true;
}

}  // namespace

size_t delimiter_count_end(std::string_view text, size_t start) {
  const size_t close = balancing_close(text, start, Container::dictionary);
  return close == std::string_view::npos ? close : close + 2;
}

size_t bracket_count_close(std::string_view text, size_t start) {
  return balancing_close(text, start, Container::array);
}

size_t key_value_position(std::string_view text, std::string_view key) {
  constexpr size_t npos = std::string_view::npos;
  if (!key.empty() && key.front() == '/') key.remove_prefix(1);
  while (!key.empty() && is_text_whitespace(static_cast<uint8_t>(key.back()))) key.remove_suffix(1);
  if (key.empty()) return npos;
  const size_t n = text.size();
  bool in_dict = false;
  bool expect_key = true;
  size_t found = npos;
  size_t p = 0;
  while (true) {
    p = skip_space_and_comments(text, p, n);
    if (p >= n) return found;
    if (at_pair(text, p, '>', '>')) {
      if (in_dict) return found;  // the first dictionary has ended
      p += 2;
      continue;
    }
    if (!in_dict && at_pair(text, p, '<', '<')) {
      in_dict = true;
      expect_key = true;
      p += 2;
      continue;
    }
    if (expect_key && text[p] == '/') {
      const std::string_view name = name_view_at(text, p);
      // A key is the name it spells: /S#75btype is /Subtype, to pdfium as to this reader.
      if (name == key || (name.find('#') != npos && decode_pdf_name(name) == key)) {
        // A key written twice takes its last value, as qpdf, MuPDF, poppler and pdfium read it.
        // Text that holds neither the key's bytes again nor an escape has no second one.
        found = p;
        if (!spells_name_from(text, key, p) && text.find('#', p) == npos) return found;
      }
      expect_key = false;
      continue;
    }
    const char c = text[p];
    size_t v = p;
    if (skip_value_at(text, v, n)) {
      p = v;
      expect_key = true;
    } else if (c == '(' || c == '<' || c == '[') {
      return found;  // unterminated: the rest of the text lies inside it
    } else {
      // A stray byte (")", "]", a lone ">") is a value that cannot be read: a key follows it.
      ++p;
      expect_key = true;
    }
  }
}

namespace {

// Where the number value of the key starts; npos when there is none, and for a reference
// ("7 0 R" is the number object 7 holds, which only a reader with the document can know; never 7).
size_t number_start(std::string_view text, std::string_view key) {
  const size_t p = value_start(text, key);
  if (p == std::string_view::npos) return p;
  int32_t number = 0;
  int32_t generation = 0;
  const char c = text[p];
  if (c >= '0' && c <= '9' && parse_reference(text.substr(p), &number, &generation)) {
    return std::string_view::npos;
  }
  return p;
}

}  // namespace

double number_value_of_key(std::string_view text, std::string_view key, double default_value) {
  const size_t p = number_start(text, key);
  if (p == std::string_view::npos) return default_value;
  size_t used = 0;
  const double v = parse_real(text.substr(p), &used);
  return used == 0 ? default_value : v;
}

int32_t int_value_of_key(std::string_view text, std::string_view key, int32_t default_value) {
  const size_t p = number_start(text, key);
  if (p == std::string_view::npos) return default_value;
  size_t used = 0;
  const int32_t v = parse_integer(text.substr(p), &used);
  return used == 0 ? default_value : v;
}

int64_t int64_value_of_key(std::string_view text, std::string_view key, int64_t default_value) {
  const size_t p = number_start(text, key);
  if (p == std::string_view::npos) return default_value;
  size_t used = 0;
  int64_t v = 0;
  return parse_int64(text.substr(p), &v, &used) ? v : default_value;
}

int32_t reference_of_key(std::string_view text, std::string_view key) {
  const size_t p = value_start(text, key);
  if (p == std::string_view::npos) return -1;
  int32_t number = 0;
  int32_t generation = 0;
  if (!parse_reference(text.substr(p), &number, &generation)) return -1;
  return number;
}

std::string name_value_of_key(std::string_view text, std::string_view key) {
  size_t p = value_start(text, key);
  if (p == std::string_view::npos || text[p] != '/') return {};
  const size_t start = ++p;
  while (p < text.size() && !ends_name_in_value(text[p])) ++p;
  return decode_pdf_name(text.substr(start, p - start));
}

std::string string_value_of_key(std::string_view text, std::string_view key) {
  size_t p = value_start(text, key);
  if (p == std::string_view::npos) return {};
  if (text[p] == '/') return name_value_of_key(text, key);
  std::vector<uint8_t> bytes;
  if (text[p] == '(') {
    bytes = read_literal_string(as_bytes(text), p);
  } else if (text[p] == '<' && !at_pair(text, p, '<', '<')) {
    bytes = read_hex_string(as_bytes(text), p);
  }
  return std::string(bytes.begin(), bytes.end());
}

bool array_contents_of_key(std::string_view text, std::string_view key, std::string& contents) {
  const size_t p = value_start(text, key);
  if (p == std::string_view::npos || text[p] != '[') return false;
  const size_t close = bracket_count_close(text, p);
  if (close == std::string_view::npos) return false;
  contents.assign(text.substr(p + 1, close - p - 1));
  return true;
}

std::vector<int32_t> int_array_of_key(std::string_view text, std::string_view key) {
  std::vector<int32_t> values;
  size_t p = value_start(text, key);
  if (p == std::string_view::npos || text[p] != '[') return values;
  ++p;
  while (p < text.size()) {
    p = skip_space_and_comments(text, p, text.size());
    if (p >= text.size() || text[p] == ']') break;
    size_t used = 0;
    const int32_t v = parse_integer(text.substr(p), &used);
    if (used > 0) {
      values.push_back(v);
      p += used;
    } else {
      p = scan_step(text, p);
    }
  }
  return values;
}

bool dict_value_of_key(std::string_view text, std::string_view key, std::string& dict_text) {
  const size_t p = value_start(text, key);
  if (p == std::string_view::npos || !at_pair(text, p, '<', '<')) return false;
  size_t end = 0;
  return dict_text_at(text, p, dict_text, end);
}

std::string first_dict_text(std::string_view text) {
  if (text.size() < 2) return {};
  const size_t start = text.find("<<");
  if (start == std::string_view::npos) return {};
  const size_t end = delimiter_count_end(text, start);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(start, end - start));
}

bool dict_text_at(std::string_view text, size_t position, std::string& dict_text, size_t& end) {
  if (!at_pair(text, position, '<', '<')) return false;
  const size_t close = delimiter_count_end(text, position);
  if (close == std::string_view::npos) return false;
  dict_text.assign(text.substr(position, close - position));
  end = close;
  return true;
}

int64_t find_dict_end(std::string_view text, size_t position) {
  if (position >= text.size()) return -1;
  const size_t close = balancing_close(text, position, Container::dictionary);
  return close == std::string_view::npos ? -1 : static_cast<int64_t>(close);
}

bool balanced_array_at(std::string_view text, size_t position, std::string& array_text) {
  if (position >= text.size() || text[position] != '[') return false;
  const size_t close = bracket_count_close(text, position);
  if (close == std::string_view::npos) return false;
  array_text.assign(text.substr(position, close - position + 1));
  return true;
}

std::map<std::string, std::string> parse_dict_entries(std::string_view dict_text) {
  std::map<std::string, std::string> entries;
  if (dict_text.size() < 2) return entries;
  const size_t open = dict_text.find("<<");
  if (open == std::string_view::npos) return entries;
  const size_t n = dict_text.size();
  // A value that cannot be read is stepped over byte by byte up to the next key, unless it opens
  // a string, array or dictionary that never ends: the rest of the text lies inside it.
  const auto unterminated = [&](size_t at) {
    const char c = dict_text[at];
    return c == '(' || c == '<' || c == '[';
  };
  size_t p = open + 2;
  while (p < n) {
    p = skip_space_and_comments(dict_text, p, n);
    if (p >= n || at_pair(dict_text, p, '>', '>')) break;
    std::string key;
    size_t q = p;
    if (read_name_at(dict_text, q, n, key)) {
      key = decode_pdf_name(key);
      q = skip_space_and_comments(dict_text, q, n);
      if (at_pair(dict_text, q, '>', '>')) {
        entries[key] = "";
        break;
      }
      size_t v = q;
      if (!skip_value_at(dict_text, v, n)) {
        if (q >= n || unterminated(q)) break;
        p = q + 1;
        continue;
      }
      entries[key] = trim_whitespace(dict_text.substr(q, v - q));
      p = v;
    } else {
      size_t v = p;
      if (!skip_value_at(dict_text, v, n)) {
        if (unterminated(p)) break;
        v = p + 1;
      }
      p = v;
    }
  }
  return entries;
}

std::map<std::string, int32_t> parse_name_reference_map(std::string_view text) {
  std::map<std::string, int32_t> map;
  size_t p = 0;
  while (p < text.size()) {
    if (text[p] != '/') {
      p = scan_step(text, p);
      continue;
    }
    const size_t start = ++p;
    while (p < text.size() && !ends_name_in_value(text[p])) ++p;
    if (p == start) continue;
    const size_t q = skip_text_whitespace(text, p);
    int32_t number = 0;
    int32_t generation = 0;
    if (parse_reference(text.substr(q), &number, &generation)) {
      map[decode_pdf_name(text.substr(start, p - start))] = number;
    }
  }
  return map;
}

std::vector<std::string> split_array_elements(std::string_view array_text) {
  std::vector<std::string> elements;
  const size_t n = array_text.size();
  size_t p = skip_space_and_comments(array_text, 0, n);
  if (p >= n || array_text[p] != '[') return elements;
  ++p;
  while (true) {
    p = skip_space_and_comments(array_text, p, n);
    if (p >= n || array_text[p] == ']') return elements;
    size_t v = p;
    if (!skip_value_at(array_text, v, n)) return elements;
    elements.push_back(trim_whitespace(array_text.substr(p, v - p)));
    p = v;
  }
}

std::vector<float> parse_number_array(std::string_view array_text) {
  std::vector<float> values;
  const std::string trimmed = trim_whitespace(array_text);
  if (trimmed.empty() || trimmed.front() != '[') return values;
  for (const std::string& element : split_array_elements(trimmed)) {
    float v = 0;
    if (parse_number_text(element, &v)) values.push_back(v);
  }
  return values;
}

std::vector<int32_t> parse_int_array(std::string_view array_text) {
  std::vector<int32_t> values;
  const std::string trimmed = trim_whitespace(array_text);
  if (trimmed.empty() || trimmed.front() != '[') return values;
  for (const std::string& element : split_array_elements(trimmed)) {
    size_t used = 0;
    const int32_t v = parse_integer(element, &used);
    if (!element.empty() && used == element.size()) values.push_back(v);
  }
  return values;
}

namespace {

// The digits at `p`, at most nine (no wrap in 32 bits); `p` is left after them.
// "N G R" with single spaces at the start of `text`, as writers list kids and contents: what
// parse_int_pair_token reads there, read at once (a page tree's /Kids may list 100,000 pages).
bool read_plain_reference(std::string_view text, int32_t* number, size_t* consumed) {
  size_t p = 0;
  int64_t n = 0;
  int64_t generation = 0;
  if (!read_short_digits(text, p, 9, &n) || p >= text.size() || text[p++] != ' ' ||
      !read_short_digits(text, p, 9, &generation) || p + 1 >= text.size() || text[p] != ' ' ||
      text[p + 1] != 'R') {
    return false;
  }
  *number = static_cast<int32_t>(n);
  *consumed = p + 2;
  return true;
}

}  // namespace

void parse_reference_array(std::string_view text, std::vector<int32_t>& numbers) {
  const size_t open = text.find('[');
  if (open == std::string_view::npos) return;
  const size_t close = bracket_count_close(text, open);
  if (close == std::string_view::npos || close == open + 1) return;
  std::string_view inner = text.substr(open + 1, close - open - 1);
  while (true) {
    inner.remove_prefix(std::min(inner.size(), skip_space_and_comments(inner, 0, inner.size())));
    if (inner.empty()) return;
    int32_t first = 0;
    int32_t second = 0;
    char next = 'R';
    size_t used = 0;
    if (!read_plain_reference(inner, &first, &used) &&
        !parse_int_pair_token(inner, &first, &second, &next, &used)) {
      return;
    }
    if (next == 'R' && first > 0) numbers.push_back(first);
    inner.remove_prefix(used);
  }
}

bool parse_matrix_array(std::string_view text, PelMatrix& matrix) {
  return parse_fixed_numbers(text, matrix);
}

bool parse_rect_array(std::string_view text, PelBox& box) { return parse_fixed_numbers(text, box); }

bool parse_box_array(std::string_view text, PelBox& box) { return parse_fixed_numbers(text, box); }

bool nests_deeper_than(std::string_view text, int depth) {
  const std::span<const uint8_t> bytes = as_bytes(text);
  int open = 0;
  size_t p = 0;
  while (p < text.size()) {
    const char c = text[p];
    if (c == '(') {
      p = std::max(literal_string_end(bytes, p), p + 1);
    } else if (c == '%') {
      while (p < text.size() && text[p] != '\n' && text[p] != '\r') ++p;
    } else if (c == '<' && !(p + 1 < text.size() && text[p + 1] == '<')) {
      p = std::max(hex_string_end(bytes, p), p + 1);
    } else if (c == '[' || c == '<') {
      if (++open > depth) return true;
      p += c == '<' ? 2 : 1;
    } else if (c == ']' || (c == '>' && p + 1 < text.size() && text[p + 1] == '>')) {
      open = std::max(open - 1, 0);
      p += c == '>' ? 2 : 1;
    } else {
      ++p;
    }
  }
  return false;
}

}  // namespace PelExtract
