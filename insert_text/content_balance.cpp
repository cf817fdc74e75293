#include "insert_text/content_balance.h"

#include <algorithm>
#include <string_view>

#include "extract/page_extraction.h"
#include "pdf/content_operands.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

bool is_operator_end(uint8_t byte) { return is_pdf_whitespace(byte) || is_pdf_delimiter(byte); }

// The image skip stops after the "EI" that ends the data, or at the end of the content when none
// does: only the first can leave "EI" as the content's last operator.
bool ends_with_image_end(const std::vector<uint8_t>& content) {
  const size_t n = content.size();
  return n >= 3 && content[n - 2] == 'E' && content[n - 1] == 'I' &&
         is_operator_end(content[n - 3]);
}

// The bytes that end the values still open at the end of the content, for a value that starts at
// `start` and runs to the end. A dictionary left with a key and no value gets null for it: some
// readers refuse a key without one, and with it what follows.
std::string value_closers(const std::vector<uint8_t>& content, size_t start) {
  std::string open;  // '(' literal string, '<' hexadecimal string, '[' array, 'd' dictionary
  std::vector<int64_t> elements;  // the values each open container holds so far
  auto push = [&](char kind) {
    open.push_back(kind);
    elements.push_back(0);
  };
  auto pop = [&] {
    open.pop_back();
    elements.pop_back();
    if (!elements.empty()) ++elements.back();
  };
  int64_t string_depth = 0;
  bool escape = false;
  bool in_token = false;
  for (size_t p = start; p < content.size(); ++p) {
    const uint8_t c = content[p];
    const char top = open.empty() ? '\0' : open.back();
    if (top == '(') {
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '(') {
        ++string_depth;
      } else if (c == ')' && --string_depth == 0) {
        pop();
      }
      continue;
    }
    if (top == '<') {
      if (c == '>') pop();
      continue;
    }
    if (!is_operator_end(c)) {
      if (!in_token && !elements.empty()) ++elements.back();
      in_token = true;
      continue;
    }
    in_token = false;
    if (c == '%') {
      while (p < content.size() && content[p] != '\n' && content[p] != '\r') ++p;
    } else if (c == '/') {
      if (!elements.empty()) ++elements.back();
      in_token = true;  // the name's own characters
    } else if (c == '(') {
      push('(');
      string_depth = 1;
    } else if (c == '<' && p + 1 < content.size() && content[p + 1] == '<') {
      push('d');
      ++p;
    } else if (c == '<') {
      push('<');
    } else if (c == '[') {
      push('[');
    } else if (c == ']' && top == '[') {
      pop();
    } else if (c == '>' && top == 'd' && p + 1 < content.size() && content[p + 1] == '>') {
      pop();
      ++p;
    }
  }
  std::string closers;
  for (size_t k = open.size(); k-- > 0;) {
    switch (open[k]) {
      case '(':
        closers += std::string(static_cast<size_t>(string_depth), ')');
        break;
      case '<':
        closers += '>';
        break;
      case '[':
        closers += ']';
        break;
      default:
        if (elements[k] % 2 != 0) closers += "null ";
        closers += ">>";
    }
    string_depth = 1;  // only the innermost string can be open
    if (k > 0) ++elements[k - 1];  // the value just ended is one of its container's
  }
  return closers;
}

}  // namespace

ContentBalance content_balance(const std::vector<uint8_t>& content) {
  ContentBalance balance;
  int64_t depth = 0;
  int64_t lowest = 0;
  size_t position = 0;
  while (true) {
    skip_content_space_and_comments(content, position);
    if (position >= content.size()) break;
    const size_t value_start = position;
    const bool value = skip_content_value(content, position);
    if (position >= content.size()) {
      // Content reaches the end only inside a value: the content ends in a line feed.
      balance.open_value_closers = value_closers(content, value_start);
      break;
    }
    if (value) continue;
    if (is_pdf_delimiter(content[position])) {
      ++position;
      continue;
    }
    const size_t begin = position;
    while (position < content.size() && !is_operator_end(content[position])) ++position;
    const std::string_view op(reinterpret_cast<const char*>(content.data()) + begin,
                              position - begin);
    if (op == "q") {
      ++depth;
    } else if (op == "Q") {
      lowest = std::min(lowest, --depth);
    } else if (op == "BT") {
      balance.in_text_object = true;
    } else if (op == "ET") {
      balance.in_text_object = false;
    } else if (op == "BMC" || op == "BDC") {
      ++balance.open_marked_content;
    } else if (op == "EMC") {
      balance.open_marked_content = std::max<int64_t>(0, balance.open_marked_content - 1);
    } else if (op == "BI") {
      skip_inline_image_dict(content, position);
      balance.in_inline_image = position >= content.size() && !ends_with_image_end(content);
    }
  }
  balance.unmatched_restores = -lowest;
  balance.open_saves = depth - lowest;
  return balance;
}

ContentBalance page_content_balance(PelPdfDocument& document, int32_t page_index) {
  return content_balance(collect_page_content(document, page_index));
}

int64_t saves_needed_before(const ContentBalance& balance) {
  return balance.unmatched_restores + 1;
}

std::string close_left_open(const ContentBalance& balance, int64_t saves_before) {
  std::string text;
  // On a line of its own, so that readers searching the data for it find it.
  if (balance.in_inline_image) text += "EI\n";
  if (!balance.open_value_closers.empty()) text += balance.open_value_closers + "\n";
  if (balance.in_text_object) text += "ET\n";
  for (int64_t i = 0; i < balance.open_marked_content; ++i) text += "EMC\n";
  // The states left saved: those made before the content beyond the ones its restores took,
  // and the content's own still open, less the one restore that follows the content.
  const int64_t restores = saves_before - balance.unmatched_restores + balance.open_saves - 1;
  for (int64_t i = 0; i < restores; ++i) text += "Q\n";
  // A line end first: the content may end inside a comment.
  return text.empty() ? text : "\n" + text;
}

std::string save_stream_object(int32_t number, int64_t saves) {
  std::string data = "\n";
  for (int64_t i = 0; i < saves; ++i) data += "q\n";
  return std::to_string(number) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}


}  // namespace PelExtract
