#pragma once
// Which line-end hyphens of a block break a word: the builder marks every line that ends in a
// hyphen after two letters and goes on with a letter below; finishing keeps the mark only where
// the next line goes on with the same run of text, at its start or an indent from it.

#include "extract/text_page.h"

namespace PelExtract {

// Clears `hyphenated` on the lines of a text block whose next line is no continuation of them:
// a table cell, a list of prefixes, a line of another size or of another column. Reads the lines
// in placement order.
void confirm_hyphen_joins(PelBlockRecord& block);

}  // namespace PelExtract
