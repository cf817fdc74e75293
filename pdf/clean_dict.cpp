#include "pdf/clean_dict.h"

#include <algorithm>
#include <unordered_map>

#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

bool at_pair(std::string_view text, size_t p, char a, char b) {
  return p + 1 < text.size() && text[p] == a && text[p + 1] == b;
}

bool opens_container(char c) { return c == '(' || c == '<' || c == '['; }

std::string_view without_slash(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name;
}

bool same_key(std::string_view written, std::string_view key) {
  written = without_slash(written);
  key = without_slash(key);
  return written == key || (written.find('#') != std::string_view::npos &&
                             decode_pdf_name(written) == key);
}

// A bare token that stands as a value: a number or one of the three keywords. Anything else
// (an operator-like word) is not a value to any reader.
bool is_value_token(std::string_view token) {
  if (token == "true" || token == "false" || token == "null") return true;
  bool digit = false;
  for (size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (!(c == '.' || ((c == '+' || c == '-') && i == 0))) {
      return false;
    }
  }
  return digit;
}

std::vector<PelDictEntry> entries_from(std::string_view text, size_t open);

// The cleaned text of the value at `position` (known to parse up to `end`).
std::string cleaned(std::string_view text, size_t position, size_t end) {
  const size_t p = skip_space_and_comments(text, position, end);
  if (p >= end) return {};
  const char c = text[p];
  if (at_pair(text, p, '<', '<')) return write_dict_entries(entries_from(text.substr(0, end), p));
  if (c == '[') {
    std::string out = "[";
    size_t q = p + 1;
    while (true) {
      q = skip_space_and_comments(text, q, end);
      if (q >= end || text[q] == ']') break;
      size_t v = q;
      if (!skip_value_at(text, v, end)) break;
      std::string element = cleaned(text, q, v);
      if (!element.empty()) {
        if (out.size() > 1) out += ' ';
        out += element;
      }
      q = v;
    }
    return out + "]";
  }
  if (c == '(' || c == '<' || c == '/') return std::string(text.substr(p, end - p));
  int32_t number = 0;
  int32_t generation = 0;
  size_t r = p;
  if (parse_reference_at(text.substr(0, end), r, &number, &generation)) {
    return std::to_string(number) + " " + std::to_string(generation) + " R";
  }
  const std::string token = trim_whitespace(text.substr(p, end - p));
  return is_value_token(token) ? token : std::string();
}

// Entries of the dictionary whose "<<" is at `open`, read as the key lookups read them: a key
// written twice keeps its last value, readable or not, in the place of that last occurrence.
std::vector<PelDictEntry> entries_from(std::string_view text, size_t open) {
  struct Read {
    PelDictEntry entry;
    std::string decoded;
  };
  std::vector<Read> read;
  std::unordered_map<std::string, size_t> last;  // decoded key -> its last occurrence in `read`
  const size_t n = text.size();
  size_t p = open + 2;
  while (true) {
    p = skip_space_and_comments(text, p, n);
    if (p >= n || at_pair(text, p, '>', '>')) break;
    if (text[p] == '/') {
      size_t q = p;
      std::string name;
      if (!read_name_at(text, q, n, name)) {
        p = q + 1;  // a lone slash
        continue;
      }
      const std::string key = "/" + name;
      q = skip_space_and_comments(text, q, n);
      if (q >= n || at_pair(text, q, '>', '>')) break;
      size_t v = q;
      if (!skip_value_at(text, v, n)) {
        if (opens_container(text[q])) break;  // the rest of the text lies inside it
        p = q + 1;  // a stray byte stands for the value
        continue;
      }
      p = v;
      std::string decoded = decode_pdf_name(name);
      last[decoded] = read.size();
      read.push_back({{key, cleaned(text, q, v)}, std::move(decoded)});
      continue;
    }
    size_t v = p;
    if (skip_value_at(text, v, n)) {
      p = v;  // a value where a key belongs
    } else if (opens_container(text[p])) {
      break;
    } else {
      ++p;
    }
  }
  std::vector<PelDictEntry> entries;
  entries.reserve(read.size());
  for (size_t i = 0; i < read.size(); ++i) {
    if (last[read[i].decoded] == i && !read[i].entry.value.empty()) {
      entries.push_back(std::move(read[i].entry));
    }
  }
  return entries;
}

}  // namespace

std::vector<PelDictEntry> read_clean_entries(std::string_view dict_text) {
  const size_t open = skip_space_and_comments(dict_text, 0, dict_text.size());
  if (!at_pair(dict_text, open, '<', '<')) return {};
  return entries_from(dict_text, open);
}

std::string clean_value_text(std::string_view value_text) {
  const size_t start = skip_space_and_comments(value_text, 0, value_text.size());
  size_t end = start;
  if (!skip_value_at(value_text, end, value_text.size())) return {};
  return cleaned(value_text, start, end);
}

std::string write_dict_entries(const std::vector<PelDictEntry>& entries) {
  std::string out = "<<";
  for (const PelDictEntry& entry : entries) {
    out += ' ';
    out += entry.key;
    out += ' ';
    out += entry.value;
  }
  out += " >>";
  return out;
}

std::string clean_dict_text(std::string_view dict_text) {
  return write_dict_entries(read_clean_entries(dict_text));
}

const PelDictEntry* find_dict_entry(const std::vector<PelDictEntry>& entries,
                                    std::string_view key) {
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const PelDictEntry& entry) { return same_key(entry.key, key); });
  return at == entries.end() ? nullptr : &*at;
}

void set_dict_entry(std::vector<PelDictEntry>& entries, std::string_view key, std::string value) {
  for (PelDictEntry& entry : entries) {
    if (same_key(entry.key, key)) {
      entry.value = std::move(value);
      return;
    }
  }
  std::string name(key);
  if (name.empty() || name.front() != '/') name.insert(name.begin(), '/');
  entries.push_back({std::move(name), std::move(value)});
}

void remove_dict_entry(std::vector<PelDictEntry>& entries, std::string_view key) {
  std::erase_if(entries, [&](const PelDictEntry& entry) { return same_key(entry.key, key); });
}

}  // namespace PelExtract
