#include "pdf_fonts/cid_widths.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "pdf/limits.h"

namespace PelExtract {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "[", "]" or a number token (optional sign, then digits and dots); other bytes are stepped over.
std::vector<std::string_view> split_array_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '[' || c == ']') {
      tokens.push_back(text.substr(i, 1));
      ++i;
    } else {
      size_t end = i;
      if (text[end] == '+' || text[end] == '-') ++end;
      while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
      if (end > i) {
        tokens.push_back(text.substr(i, end - i));
        i = end;
      } else {
        ++i;
      }
    }
  }
  return tokens;
}

bool is_bracket(std::string_view token, char bracket) {
  return token.size() == 1 && token[0] == bracket;
}

// The leading integer part; saturates far outside the CID range instead of overflowing.
int64_t token_code(std::string_view token) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kSaturated = int64_t{1} << 40;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    value = std::min(value * 10 + (token[i] - '0'), kSaturated);
  }
  return negative ? -value : value;
}

// The token as a decimal real number, 0 when it holds no usable number.
double token_real(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  double value = 0.0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value,
                                      std::chars_format::fixed);
  if (error != std::errc() || end == token.data()) return 0.0;
  return negative ? -value : value;
}

float em_from_thousandths(double value) { return static_cast<float>(value / 1000.0); }

}  // namespace

void parse_cid_widths(std::string_view array_text, std::unordered_map<int32_t, float>& widths) {
  const std::vector<std::string_view> tokens = split_array_tokens(array_text);
  size_t j = 0;
  while (j < tokens.size()) {
    if (is_bracket(tokens[j], '[') || is_bracket(tokens[j], ']')) {
      ++j;
      continue;
    }
    if (j + 1 >= tokens.size()) break;
    const int64_t first = token_code(tokens[j]);
    if (!is_bracket(tokens[j + 1], '[')) {
      if (j + 2 >= tokens.size()) break;
      const int64_t last = token_code(tokens[j + 1]);
      const float width = em_from_thousandths(token_real(tokens[j + 2]));
      const int64_t low = std::max<int64_t>(std::min(first, last), 0);
      const int64_t high = std::min<int64_t>(std::max(first, last), kMaxCidCode);
      for (int64_t code = low; code <= high; ++code) widths[static_cast<int32_t>(code)] = width;
      j += 3;
      continue;
    }
    int64_t code = first;
    size_t k = j + 2;
    for (; k < tokens.size() && !is_bracket(tokens[k], ']'); ++k) {
      if (is_bracket(tokens[k], '[')) continue;
      if (code >= 0 && code <= kMaxCidCode) {
        widths[static_cast<int32_t>(code)] = em_from_thousandths(token_real(tokens[k]));
      }
      ++code;
    }
    j = k + 1;
  }
}

}  // namespace PelExtract
