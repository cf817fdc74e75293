#pragma once
// The per-page half of text insertion: font resources added to the page's font dictionary, every
// text box laid out again and drawn glyph by glyph into one new content stream.

#include <string>

#include "insert_text/insert.h"

namespace PelExtract {

// Takes pages from the shared job list until it is exhausted.
void insert_text_page_worker(TextInsertWorkerContext& context);

// In place: "," becomes "." (a formatted number under a locale with a decimal comma).
void replace_commas_with_points(std::string& text);

}  // namespace PelExtract
