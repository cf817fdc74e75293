/*
 * Parses ToUnicode CMap streams. It rejects binary-looking streams, tokenizes the text, and seeds
 * the map from the last recognized built-in usecmap base. It then walks bfchar, cidchar, bfrange
 * and cidrange sections, storing code-to-Unicode lists under a Budget that caps entries and values
 * written. Helpers decode hex or literal strings to bytes, bytes to big-endian codes, and UTF-16
 * bytes to code points. A later entry for the same code replaces an earlier one, including those
 * copied from the base.
 */
#include "pdf_fonts/tounicode_cmap.h"

#include "pdf/limits.h"
#include "pdf_fonts/builtin_cmaps.h"
#include "pdf_fonts/cmap_lexer.h"

namespace PelExtract {

namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }

bool is_string_token(std::string_view token) {
  // A literal string is recognized only by its enclosing parentheses; its escapes are decoded
  // later.
  return is_cmap_hex_token(token) || (token.size() >= 2 && token.front() == '(' && token.back() == ')');
}

// The writes one CMap may make before parsing stops.
struct Budget {
  std::size_t entries = kCMapMaxEntryWrites;
  std::size_t values = kCMapMaxValuesWritten;

  bool exhausted() const { return entries == 0 || values == 0; }

  // The check comes before the write, so the store that drains the budget still lands; e.g. with 3
  // values left, a 5-value list is stored and values drops to 0, stopping everything after.
  void store(CodeToUnicodeMap& map, std::uint32_t code, std::vector<std::int32_t> list) {
    if (exhausted()) return;
    --entries;
    values = list.size() >= values ? 0 : values - list.size();
    map[static_cast<std::int32_t>(code)] = std::move(list);
  }
};

// range picks read_range_section; cid means the destination is a decimal number taken directly as
// a code point.
struct SectionKind {
  const char* begin;
  const char* end;
  bool range;
  bool cid;
};

constexpr SectionKind kSections[] = {
    {"beginbfchar", "endbfchar", false, false},
    {"begincidchar", "endcidchar", false, true},
    {"beginbfrange", "endbfrange", true, false},
    {"begincidrange", "endcidrange", true, true},
};

// Finds the next source code token from pos; returns its index, or the index of the end keyword or
// the end of the tokens.
std::size_t find_source(const std::vector<std::string>& tokens, std::size_t pos, const char* end_keyword) {
  while (pos < tokens.size() && tokens[pos] != end_keyword && !is_cmap_hex_token(tokens[pos])) ++pos;
  // Tokens that are neither hex nor the end keyword (stray counts, names, literal strings) are
  // skipped when looking for a source code.
  return pos;
}

std::size_t skip_to_end(const std::vector<std::string>& tokens, std::size_t pos, const char* end_keyword) {
  while (pos < tokens.size() && tokens[pos] != end_keyword) ++pos;
  return pos;
}

std::size_t read_char_section(const std::vector<std::string>& tokens, std::size_t pos, const SectionKind& kind,
                        CodeToUnicodeMap& map, Budget& budget) {
  std::vector<std::int32_t> values;
  while (!budget.exhausted()) {
    pos = find_source(tokens, pos, kind.end);
    if (pos >= tokens.size() || tokens[pos] == kind.end || pos + 1 >= tokens.size()) return pos;
    std::uint32_t code = 0;
    // An unreadable source code abandons the rest of the section.
    if (!parse_cmap_code(tokens[pos], code)) return skip_to_end(tokens, pos, kind.end);
    const std::string& destination = tokens[pos + 1];
    // Returns the index of the end keyword; the main loop then steps over it as an unknown token.
    if (destination == kind.end) return pos + 1;
    if (!kind.cid) {
      // A destination that is not a string, or does not decode, drops just this pair; the walk
      // still advances by two tokens.
      if (is_string_token(destination) && parse_cmap_unicode(destination, values)) {
        budget.store(map, code, values);
      }
    } else {
      std::int32_t cid = 0;
      if (parse_cmap_decimal(destination, cid) && is_unicode_scalar(cid)) budget.store(map, code, {cid});
    }
    pos += 2;
  }
  return pos;
}

std::size_t read_range_section(const std::vector<std::string>& tokens, std::size_t pos, const SectionKind& kind,
                        CodeToUnicodeMap& map, Budget& budget) {
  std::vector<std::int32_t> values;
  while (!budget.exhausted()) {
    pos = find_source(tokens, pos, kind.end);
    if (pos >= tokens.size() || tokens[pos] == kind.end || pos + 1 >= tokens.size()) return pos;
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    // Codes are limited to 16 bits, which bounds one range to 65536 codes; a reversed range ends
    // the section.
    if (!parse_cmap_code(tokens[pos], low) || !parse_cmap_code(tokens[pos + 1], high) || low > 0xFFFF ||
        high > 0xFFFF || high < low || pos + 2 >= tokens.size()) {
      return skip_to_end(tokens, pos, kind.end);
    }
    const std::string& third = tokens[pos + 2];
    if (kind.cid) {
      std::int32_t start = 0;
      if (!parse_cmap_decimal(third, start)) return skip_to_end(tokens, pos, kind.end);
      for (std::uint32_t code = low; code <= high && !budget.exhausted(); ++code) {
        // For <0020> <0022> 100 this stores 0x20→100, 0x21→101, 0x22→102; 64-bit arithmetic keeps
        // a large start from overflowing.
        const std::int64_t cid = std::int64_t{start} + (code - low);
        if (is_unicode_scalar(cid)) budget.store(map, code, {static_cast<std::int32_t>(cid)});
      }
      pos += 3;
    } else if (third == "[") {
      std::uint32_t code = low;
      std::size_t item = pos + 3;
      for (; item < tokens.size() && tokens[item] != "]" && tokens[item] != kind.end; ++item) {
        if (!is_string_token(tokens[item])) continue;
        if (code <= high && parse_cmap_unicode(tokens[item], values)) budget.store(map, code, values);
        ++code;
      }
      // An array cut short by the end keyword leaves pos on that keyword so the section ends
      // there.
      pos = item < tokens.size() && tokens[item] == "]" ? item + 1 : item;
    } else if (is_string_token(third)) {
      if (parse_cmap_unicode(third, values)) {
        for (std::uint32_t code = low; code <= high && !budget.exhausted(); ++code) {
          // Each code raises the last value by its distance from low; a value that leaves the
          // Unicode scalar range gives that code nothing.
          const std::int64_t last = std::int64_t{values.back()} + (code - low);
          if (!is_unicode_scalar(last)) continue;
          // The copy keeps the leading values of a multi-value destination: <0041> <0043>
          // <00660069> gives 0x42→{0x66,0x6A} and 0x43→{0x66,0x6B}.
          std::vector<std::int32_t> entry = values;
          entry.back() = static_cast<std::int32_t>(last);
          budget.store(map, code, std::move(entry));
        }
      }
      pos += 3;
    } else {
      // Any other third token, such as a name, ends the section.
      return skip_to_end(tokens, pos, kind.end);
    }
  }
  return pos;
}

}  // namespace

std::vector<std::string> tokenize_cmap(std::string_view text) { return lex_cmap_tokens(text, true); }

// Oversized tokens are refused before decoding. A trailing lone backslash is kept as a byte, and
// an empty result such as "()" reports failure.
bool decode_cmap_string(std::string_view token, std::vector<std::uint8_t>& out) {
  out.clear();
  if (token.size() < 2 || token.size() > kCMapMaxStringToken) return false;
  if (is_cmap_hex_token(token)) return decode_cmap_hex_token(token, out);
  if (token.front() != '(' || token.back() != ')') return false;
  const std::string_view inner = token.substr(1, token.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c != '\\' || i + 1 >= inner.size()) {
      out.push_back(static_cast<std::uint8_t>(c));
      continue;
    }
    const char e = inner[++i];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      default:
        if (is_octal(e)) {
          unsigned value = static_cast<unsigned>(e - '0');
          // Takes at most three octal digits and keeps the low byte: \101 gives 65, \777 gives 511
          // & 0xFF = 255.
          for (int digits = 1; digits < 3 && i + 1 < inner.size() && is_octal(inner[i + 1]); ++digits) {
            value = value * 8 + static_cast<unsigned>(inner[++i] - '0');
          }
          out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        } else {
          out.push_back(static_cast<std::uint8_t>(e));
        }
    }
  }
  return !out.empty();
}

bool parse_cmap_code(std::string_view token, std::uint32_t& code) {
  if (!is_cmap_hex_token(token)) return false;
  std::vector<std::uint8_t> bytes;
  if (!decode_cmap_string(token, bytes)) return false;
  std::uint64_t value = 0;
  for (std::uint8_t byte : bytes) {
    // Bytes are read big-endian (<0102> is 0x0102); rejecting values above 0x7FFFFFFF keeps the
    // code valid as the int32 map key.
    value = (value << 8) | byte;
    if (value > 0x7FFFFFFF) return false;
  }
  code = static_cast<std::uint32_t>(value);
  return true;
}

bool parse_cmap_unicode(std::string_view token, std::vector<std::int32_t>& values) {
  values.clear();
  std::vector<std::uint8_t> bytes;
  if (!decode_cmap_string(token, bytes)) return false;
  // A single byte is taken as the code point itself: <41> gives 'A'.
  if (bytes.size() == 1) {
    values.push_back(bytes[0]);
    return true;
  }
  // An odd byte count is padded at the front: <414243> becomes 00 41 42 43, giving 0x0041 and
  // 0x4243.
  if (bytes.size() % 2 != 0) bytes.insert(bytes.begin(), 0);
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t i) { return static_cast<std::int32_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]); };
  for (std::size_t i = 0; i < units; ++i) {
    const std::int32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units) return false;
      const std::int32_t low = unit_at(i + 1);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      values.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    } else if (unit == 0 && units != 1) {
      return false;
    } else {
      values.push_back(unit);
    }
  }
  return !values.empty();
}

bool parse_cmap_decimal(std::string_view token, std::int32_t& value) { return parse_cmap_whole_integer(token, value); }

CodeToUnicodeMap parse_to_unicode_cmap(const std::vector<std::uint8_t>& stream) {
  std::size_t binary = 0;
  // Bytes at or above 0x80 also count, so literal strings with many high bytes in the probed
  // prefix can reject an otherwise valid stream.
  for (std::size_t i = 0; i < stream.size() && i < kCMapBinaryProbeBytes; ++i) {
    if (stream[i] >= 0x80 || (stream[i] >= 0x01 && stream[i] <= 0x08)) ++binary;
  }
  if (binary > kCMapMaxBinaryProbeHits) return {};

  const std::vector<std::string> tokens =
      tokenize_cmap(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));

  // Only the last usable base counts, so it is copied once however many "usecmap" the stream holds.
  const CodeToUnicodeMap* base_map = nullptr;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] != "usecmap") continue;
    std::string_view base = tokens[i - 1];
    if (base.starts_with('/')) base.remove_prefix(1);
    if (base.empty()) continue;
    // find_builtin_cmap returning an empty map means the name is unknown, so that usecmap is
    // ignored.
    if (const CodeToUnicodeMap& builtin = find_builtin_cmap(base); !builtin.empty()) base_map = &builtin;
  }
  CodeToUnicodeMap map;
  // The stream's own sections are applied after this copy and override base entries code by code.
  if (base_map != nullptr) map = *base_map;

  Budget budget;
  std::size_t pos = 0;
  while (pos < tokens.size() && !budget.exhausted()) {
    const std::string& token = tokens[pos];
    // Codespace ranges are not consulted; each code's width comes from its own hex token.
    if (token == "begincodespacerange") {
      pos = skip_to_end(tokens, pos + 1, "endcodespacerange");
      if (pos < tokens.size()) ++pos;
      continue;
    }
    const SectionKind* kind = nullptr;
    for (const SectionKind& candidate : kSections) {
      if (token == candidate.begin) kind = &candidate;
    }
    if (kind == nullptr) {
      // Counts, end keywords and other operators just advance one token.
      ++pos;
      continue;
    }
    // The count before the begin keyword is often wrong in real files (a "1" before a hundred
    // pairs); the end keyword decides, and the work budget bounds what a section may cost.
    pos = kind->range ? read_range_section(tokens, pos + 1, *kind, map, budget)
                      : read_char_section(tokens, pos + 1, *kind, map, budget);
  }
  return map;
}

}  // namespace PelExtract
