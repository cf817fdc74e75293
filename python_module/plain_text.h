// The plain text of one page for get_text_plain and get_all_text: text blocks only, newlines
// between lines and blocks, lines ending in a hyphen-minus joined without it.
#pragma once

#include <cstdint>
#include <string>

#include "extract/text_page.h"

namespace PelExtract {
struct PelPdfDocument;
}

namespace PelPython {

// Extracts the page; throws "page_index out of range" for an index outside the page list. Makes
// no Python object.
std::string page_text_plain(PelExtract::PelPdfDocument& document, std::int32_t page_index,
                            bool sort);

// The plain text of an extracted page.
std::string text_page_plain(const PelExtract::PelTextPage& page, bool sort);

}  // namespace PelPython
