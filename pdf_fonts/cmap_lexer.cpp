/*
 * Turns CMap program text into string tokens and interprets the tokens a caller picks.
 * lex_cmap_tokens drops whitespace and % comments. It emits brackets, "<<" and ">>", whole <hex>
 * tokens with their delimiters, balanced literal strings when asked, and regular tokens.
 * decode_cmap_hex_token turns a hex token into bytes, and parse_cmap_whole_integer reads a decimal
 * integer.
 */
#include "pdf_fonts/cmap_lexer.h"

#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// Space, plus the range \t..\r, which covers HT, LF, VT, FF and CR.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool ends_regular_token(char c, bool literal_strings) {
  if (is_blank(c)) return true;
  switch (c) {
    case '%': case '<': case '>': case '[': case ']': return true;
    // Parentheses split tokens only when literal strings are being lexed.
    case '(': case ')': return literal_strings;
    default: return false;
  }
}

}  // namespace

std::vector<std::string> lex_cmap_tokens(std::string_view text, bool literal_strings) {
  std::vector<std::string> tokens;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    const char c = text[pos];
    if (is_blank(c)) {
      ++pos;
    } else if (c == '%') {
      while (pos < size && text[pos] != '\n' && text[pos] != '\r') ++pos;
    } else if (c == '[' || c == ']') {
      tokens.emplace_back(1, c);
      ++pos;
    } else if (c == '<') {
      if (pos + 1 < size && text[pos + 1] == '<') {
        tokens.emplace_back("<<");
        pos += 2;
        continue;
      }
      const std::size_t close = text.find('>', pos + 1);
      if (close == std::string_view::npos) break;  // an unterminated string ends the program
      // The token runs to the first '>' and keeps any blanks inside, such as "<01 02>"; the
      // decoder skips those blanks.
      tokens.emplace_back(text.substr(pos, close - pos + 1));
      pos = close + 1;
    } else if (c == '>') {
      if (pos + 1 < size && text[pos + 1] == '>') {
        tokens.emplace_back(">>");
        pos += 2;
      } else {
        // A lone '>' is dropped.
        ++pos;
      }
    } else if (literal_strings && c == '(') {
      // Longest token kept: one past the decodable length, so an over-long string never decodes.
      const std::size_t limit = kCMapMaxStringToken + 1;
      const std::size_t start = pos++;
      int depth = 1;
      // The string is cut once it reaches `limit` characters, so an unterminated string yields a
      // token of at most that length.
      while (pos < size && pos - start < limit) {
        const char s = text[pos++];
        if (s == '\\') {
          // A backslash consumes the next character, so "\)" neither closes nor nests.
          if (pos < size && pos - start < limit) ++pos;
        } else if (s == '(') {
          ++depth;
        } else if (s == ')' && --depth == 0) {
          break;
        }
      }
      // The token keeps both parentheses when it is balanced. An unbalanced one runs to the end of
      // the text or to the limit.
      tokens.emplace_back(text.substr(start, pos - start));
    } else if (literal_strings && c == ')') {
      // A lone ')' is dropped.
      ++pos;
    } else {
      // This character is none of the delimiters handled above, so the token is never empty and
      // the loop always advances.
      const std::size_t start = pos;
      while (pos < size && !ends_regular_token(text[pos], literal_strings)) ++pos;
      tokens.emplace_back(text.substr(start, pos - start));
    }
  }
  return tokens;
}

bool is_cmap_hex_token(std::string_view token) {
  // "<>" counts as a hex token here, but decoding it fails because it holds no digit.
  return token.size() >= 2 && token.front() == '<' && token.back() == '>' && token != "<<" && token != ">>";
}

bool decode_cmap_hex_token(std::string_view token, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!is_cmap_hex_token(token)) return false;
  int pending = -1;
  for (std::size_t i = 1; i + 1 < token.size(); ++i) {
    const char c = token[i];
    if (is_blank(c)) continue;
    const int digit = hex_digit_or_none(static_cast<uint8_t>(c));
    if (digit < 0) {
      out.clear();
      return false;
    }
    if (pending < 0) {
      pending = digit;
    } else {
      // Digits pair into bytes: "<4A1>" gives 0x4A, and then the padding below gives 0x10.
      out.push_back(static_cast<std::uint8_t>(pending * 16 + digit));
      pending = -1;
    }
  }
  if (pending >= 0) out.push_back(static_cast<std::uint8_t>(pending * 16));
  return !out.empty();
}

bool parse_cmap_whole_integer(std::string_view token, std::int32_t& value) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) negative = token[pos++] == '-';
  // A sign on its own, or an empty token, is no integer.
  if (pos == token.size()) return false;
  std::uint32_t accumulated = 0;
  for (; pos < token.size(); ++pos) {
    const char c = token[pos];
    if (c < '0' || c > '9') return false;
    // The unsigned arithmetic wraps in a defined way: "4294967297" yields 1.
    accumulated = accumulated * 10u + static_cast<std::uint32_t>(c - '0');
  }
  // "-5" becomes 0xFFFFFFFB in unsigned form, and the cast turns it back into -5.
  if (negative) accumulated = 0u - accumulated;
  value = static_cast<std::int32_t>(accumulated);
  return true;
}

}  // namespace PelExtract
