/*
 * Parses the /W and /W2 arrays of a CIDFont from their raw text. Both parsers first split the text
 * into bracket and number tokens, then walk those tokens for two entry forms: a first code
 * followed by a bracketed list, or a first and last code followed by one value (/W) or one triple
 * (/W2). Values are divided by 1000 into em and written into the caller's map. Because they are
 * written in order, a later entry overwrites an earlier one for the same code.
 */
#include "pdf_fonts/cid_widths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/font_numbers.h"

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
      // A lone sign with no digits still forms a token here, and token_code reads it as 0.
      if (text[end] == '+' || text[end] == '-') ++end;
      while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
      if (end > i) {
        tokens.push_back(text.substr(i, end - i));
        // A malformed number ("-30.-1") is one token to renderers: the rest of it is no number.
        while (end < text.size() && !is_space(text[end]) && text[end] != '[' && text[end] != ']')
          ++end;
        i = end;
      } else {
        // Bytes that start no token, such as letters, are skipped one at a time.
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
  // The cap of 2^40 lies far above kMaxCidCode, so a huge code is clamped or dropped by the
  // callers instead of overflowing.
  constexpr int64_t kSaturated = int64_t{1} << 40;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    value = std::min(value * 10 + (token[i] - '0'), kSaturated);
  }
  return negative ? -value : value;
}

// The token as a decimal real number, 0 when it holds no usable number.
double token_real(std::string_view token) {
  bool negative = false;
  // The sign is stripped first because std::from_chars does not accept a leading '+'.
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  double value = 0.0;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value,
                                      std::chars_format::fixed);
  // A token such as "-" or "." parses to nothing and counts as 0. A token such as "1.2.3" stops at
  // the second dot and reads as 1.2.
  if (error != std::errc() || end == token.data()) return 0.0;
  return negative ? -value : value;
}

// Thousandths of text space in em, limited to the float range (hundreds of digits stay defined).
float em_from_thousandths(double value) { return clamp_font_float(value / 1000.0, 0.0f); }

// A /W width token in em; false for a value too large to be a width (e.g. hundreds of digits).
bool token_width(std::string_view token, float* width) {
  size_t consumed = 0;
  const double value = parse_real(token, &consumed) / 1000.0;
  // The negated comparison also rejects NaN, because every comparison with NaN is false.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return false;
  *width = static_cast<float>(value);
  return true;
}

}  // namespace

void parse_cid_widths(std::string_view array_text, CodeWidthMap& widths) {
  const std::vector<std::string_view> tokens = split_array_tokens(array_text);
  size_t j = 0;
  while (j < tokens.size()) {
    // Brackets between entries are skipped, including the array's own outer brackets.
    if (is_bracket(tokens[j], '[') || is_bracket(tokens[j], ']')) {
      ++j;
      continue;
    }
    // A lone trailing number has no width after it, so parsing ends.
    if (j + 1 >= tokens.size()) break;
    const int64_t first = token_code(tokens[j]);
    if (!is_bracket(tokens[j + 1], '[')) {
      if (j + 2 >= tokens.size()) break;
      const int64_t last = token_code(tokens[j + 1]);
      float width;
      const bool usable = token_width(tokens[j + 2], &width);
      // A reversed range is accepted: "10 5 500" gives codes 5..10 the width 0.5. The bounds are
      // clamped to 0..kMaxCidCode.
      const int64_t low = std::max<int64_t>(std::min(first, last), 0);
      const int64_t high = std::min<int64_t>(std::max(first, last), kMaxCidCode);
      for (int64_t code = low; usable && code <= high; ++code) {
        widths[static_cast<int32_t>(code)] = width;
      }
      // An unusable width writes nothing, but its three tokens are still consumed.
      j += 3;
      continue;
    }
    // List form: "1 [500 600]" gives code 1 the width 0.5 and code 2 the width 0.6.
    int64_t code = first;
    size_t k = j + 2;
    for (; k < tokens.size() && !is_bracket(tokens[k], ']'); ++k) {
      // A nested '[' is skipped without advancing the code.
      if (is_bracket(tokens[k], '[')) continue;
      float width;
      if (code >= 0 && code <= kMaxCidCode && token_width(tokens[k], &width)) {
        widths[static_cast<int32_t>(code)] = width;
      }
      // A code outside the range is dropped but still counts, so the widths after it keep their
      // positions.
      ++code;
    }
    // When ']' is missing, k equals the token count and the outer loop ends.
    j = k + 1;
  }
}

void parse_cid_vertical_metrics(std::string_view array_text, W2MetricsMap& metrics) {
  const std::vector<std::string_view> tokens = split_array_tokens(array_text);
  // The caller must make sure tokens k..k+2 exist. The three values are read in the order w1y, vx,
  // vy.
  auto triple_at = [&](size_t k) {
    PelW2Metrics entry;
    entry.w1y = em_from_thousandths(token_real(tokens[k]));
    entry.vx = em_from_thousandths(token_real(tokens[k + 1]));
    entry.vy = em_from_thousandths(token_real(tokens[k + 2]));
    return entry;
  };
  size_t j = 0;
  while (j < tokens.size()) {
    if (is_bracket(tokens[j], '[') || is_bracket(tokens[j], ']')) {
      ++j;
    } else if (j + 1 < tokens.size() && is_bracket(tokens[j + 1], '[')) {
      int64_t cid = token_code(tokens[j]);
      size_t d = j + 2;
      // "1 [-1000 500 880]" gives CID 1 the values w1y -1, vx 0.5 and vy 0.88. Each further group
      // of three belongs to the next CID.
      for (; d + 2 < tokens.size() && !is_bracket(tokens[d], ']'); d += 3, ++cid) {
        if (cid >= 0 && cid <= kMaxCidCode) metrics[static_cast<int32_t>(cid)] = triple_at(d);
      }
      if (d < tokens.size() && is_bracket(tokens[d], ']')) ++d;
      j = d;
    } else if (j + 4 < tokens.size()) {
      // Range form, five tokens: "first last w1y vx vy". Unlike /W, a range with first above last
      // writes nothing.
      const int64_t first = std::max<int64_t>(token_code(tokens[j]), 0);
      const int64_t last = std::min<int64_t>(token_code(tokens[j + 1]), kMaxCidCode);
      const PelW2Metrics entry = triple_at(j + 2);
      for (int64_t cid = first; cid <= last; ++cid) metrics[static_cast<int32_t>(cid)] = entry;
      j += 5;
    } else {
      // A number with too few tokens after it for either form is skipped.
      ++j;
    }
  }
}

}  // namespace PelExtract
