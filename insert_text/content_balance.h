#pragma once
// What a page's own content leaves open at its end (saved graphics states, a text object, marked
// content), so that content appended after it can start from the page's initial state.

#include <cstdint>
#include <string>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

struct ContentBalance {
  // Restores (Q) beyond the saves made before them: each pops a state from below the content.
  int64_t unmatched_restores = 0;
  // Saves (q) still open at the end, counted from the deepest point the content reached.
  int64_t open_saves = 0;
  bool in_text_object = false;        // a BT without its ET
  int64_t open_marked_content = 0;    // BMC and BDC without their EMC
  // Inline image data without its EI: readers that join the page's streams would take whatever
  // follows for more of the image.
  bool in_inline_image = false;
  // What ends a string, array or dictionary that the content leaves open ("", or ")", "]",
  // ">>" and the like, innermost first): unclosed, it would swallow content placed after it.
  std::string open_value_closers;
};

// Operators are read as the content syntax has them: strings, arrays, dictionaries and inline
// image data hold none.
ContentBalance content_balance(const std::vector<uint8_t>& content);
// Of the page's content streams joined; all zero for a page without content.
ContentBalance page_content_balance(PelPdfDocument& document, int32_t page_index);

// Saves that content placed before the page's must make so that no restore of the page's
// reaches below them (at least one).
int64_t saves_needed_before(const ContentBalance& balance);

// What must stand between the page's content and the one restore placed after it, when
// `saves_before` saves were made before the content: inline image data and open values ended,
// the text object and marked content closed, and every state the content left saved restored, so
// that the restore brings back the page's initial graphics state. Empty when the content left
// nothing open.
std::string close_left_open(const ContentBalance& balance, int64_t saves_before);

// The save stream object placed before the page's content: a line feed, then `saves` lines "q".
std::string save_stream_object(int32_t number, int64_t saves);

}  // namespace PelExtract
