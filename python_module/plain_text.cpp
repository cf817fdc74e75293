/*
 * Builds one page's plain text. It takes the page's blocks in stored or reading order, skips image
 * blocks, and appends each character as UTF-8.
 */
#include "python_module/plain_text.h"

#include <vector>

#include "extract/page_extraction.h"
#include "python_module/page_display_matrix.h"
#include "python_module/reading_order.h"
#include "python_module/utf8_text.h"

namespace PelPython {

namespace {

// Initial capacity only; longer pages still grow the string.
constexpr std::size_t kPlainTextReserve = 8192;
constexpr std::int32_t kHyphenMinus = 0x2D;
constexpr std::int32_t kSoftHyphen = 0xAD;

// The hyphen that breaks a word across lines is no part of it once the word is joined.
bool is_breaking_hyphen(std::int32_t code_point) {
  return code_point == kHyphenMinus || code_point == kSoftHyphen;
}

}  // namespace

std::string text_page_plain(const PelExtract::PelTextPage& page, bool sort) {
  std::string text;
  text.reserve(kPlainTextReserve);
  const std::vector<const PelExtract::PelBlockRecord*> blocks =
      blocks_in_order(page, page_display_matrix(page), sort);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const PelExtract::PelBlockRecord& block = *blocks[b];
    if (block.type == PelExtract::kImageBlock) continue;
    for (std::size_t l = 0; l < block.lines.size(); ++l) {
      const PelExtract::PelLineRecord& line = block.lines[l];
      for (std::size_t c = 0; c < line.chars.size(); ++c) {
        const std::int32_t cp = line.chars[c].code_point;
        // Only the last character of a hyphenated line is dropped, and only when it is a
        // hyphen-minus or soft hyphen. For example, "exam-" followed by "ple" gives "example".
        if (line.hyphenated && c + 1 == line.chars.size() && is_breaking_hyphen(cp)) continue;
        append_code_point_utf8(text, cp);
      }
      // No newline follows a hyphenated line, so its word joins the next line. None follows a
      // block's last line either, since the block separator below adds it.
      if (l + 1 < block.lines.size() && !line.hyphenated) text.push_back('\n');
    }
    // Lines and blocks are each separated by one newline, and there is no trailing newline.
    if (b + 1 < blocks.size()) text.push_back('\n');
  }
  return text;
}

std::string page_text_plain(PelExtract::PelPdfDocument& document, std::int32_t page_index,
                            bool sort) {
  const PelExtract::PelTextPage page = PelExtract::extract_text_page(document, page_index);
  return text_page_plain(page, sort);
}

}  // namespace PelPython
