// get_all_text and get_all_dicts_json: every page of a document read on worker threads, the
// results joined in page order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {
struct PelPdfDocument;
}

namespace PelPython {

// The texts of every page of a whole-document read, in page order, with what goes before, between
// and after them; `ascii` tells that no page text holds a byte above 127 (each is checked on the
// worker that made it), so the caller may copy them into a Python string without decoding.
struct PelPageTexts {
  std::vector<std::string> pages;
  std::string_view open;
  std::string_view separator;
  std::string_view close;
  bool ascii = true;
};

// Every page's plain text (content order), to be joined by form feeds. Runs without the
// interpreter lock.
PelPageTexts document_all_page_texts(const std::shared_ptr<PelExtract::PelPdfDocument>& doc);
// Every page's compact JSON text, to be joined by "," in brackets. Runs without the interpreter
// lock.
PelPageTexts document_all_page_jsons(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                     bool include_chars, bool sort);
// The texts joined into one (their memory is released on the way).
std::string joined_page_texts(PelPageTexts& texts);

// The pages' plain texts (content order) joined by form feeds. Runs without the interpreter lock.
std::string document_get_all_text(const std::shared_ptr<PelExtract::PelPdfDocument>& doc);

// "[" + the pages' compact JSON texts joined by "," + "]". Runs without the interpreter lock.
std::string document_get_all_dicts_json(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                        bool include_chars, bool sort);

}  // namespace PelPython
