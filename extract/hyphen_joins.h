#pragma once
// Which line-end hyphens of a block break a word: the builder marks every line that ends in a
// hyphen after a letter and goes on with a letter below; finishing keeps the mark only where the
// next line goes on with the same run of text.

#include "extract/text_page.h"

namespace PelExtract {

// Clears `hyphenated` on the lines of a text block whose next line is no continuation of them:
// a table cell, a list item or a line of another size. Reads the lines in placement order.
void confirm_hyphen_joins(PelBlockRecord& block);

}  // namespace PelExtract
