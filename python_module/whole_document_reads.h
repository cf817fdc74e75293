// get_all_text and get_all_dicts_json: every page of a document read on worker threads, the
// results joined in page order.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {
struct PelPdfDocument;
}

namespace PelPython {

// The texts of every page of a whole-document read, in page order, with what goes before, between
// and after them. Each worker writes its pages one after another into buffers of its own (no
// allocation per page); `pages` views them there. The workers also count each page's code points,
// so that the caller may fill a Python string from them without joining and decoding the whole.
// One worker's buffer, alone in its cache line: every append writes the string's size, and
// workers appending to neighbouring strings would make the line pass from core to core.
struct alignas(64) PelPageBuffer {
  std::string text;
};

struct PelPageTexts {
  std::deque<PelPageBuffer> buffers;
  std::vector<std::string_view> pages;
  std::vector<std::size_t> buffer_of_page;  // the index in `buffers` of each page's text
  std::string_view open;
  std::string_view separator;
  std::string_view close;
  // Each page's number of code points and the largest code point beyond ASCII of all pages (0
  // when every page is ASCII), found by the workers; `utf8` is false when a page is not
  // well-formed UTF-8.
  std::vector<std::size_t> code_points;
  std::uint32_t largest = 0;
  bool utf8 = true;
};

// Every page's plain text (content order), to be joined by form feeds. Runs without the
// interpreter lock.
PelPageTexts document_all_page_texts(const std::shared_ptr<PelExtract::PelPdfDocument>& doc);
// Every page's compact JSON text, to be joined by "," in brackets. Runs without the interpreter
// lock.
PelPageTexts document_all_page_jsons(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                     bool include_chars, bool sort);
// The texts joined into one; the page buffers are released.
std::string joined_page_texts(PelPageTexts& texts);

// The pages' plain texts (content order) joined by form feeds. Runs without the interpreter lock.
std::string document_get_all_text(const std::shared_ptr<PelExtract::PelPdfDocument>& doc);

// "[" + the pages' compact JSON texts joined by "," + "]". Runs without the interpreter lock.
std::string document_get_all_dicts_json(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                        bool include_chars, bool sort);

}  // namespace PelPython
