// get_all_text and get_all_dicts_json: every page of a document read on worker threads, the
// results joined in page order.
#pragma once

#include <memory>
#include <string>

namespace PelExtract {
struct PelPdfDocument;
}

namespace PelPython {

// The pages' plain texts (content order) joined by form feeds. Runs without the interpreter lock.
std::string document_get_all_text(const std::shared_ptr<PelExtract::PelPdfDocument>& doc);

// "[" + the pages' compact JSON texts joined by "," + "]". Runs without the interpreter lock.
std::string document_get_all_dicts_json(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                        bool include_chars, bool sort);

}  // namespace PelPython
