#pragma once
// The duplicate pass of page extraction: removes characters that a finished page still holds
// twice at the same place.

#include "extract/char_position_index.h"
#include "extract/text_page.h"

namespace PelExtract {

// Walks the characters of the text blocks in order (U+0020 and generated spaces excluded) and
// drops every later character with the same code point whose origin lies within 0.1 x the
// earlier one's size on both axes; a dropped character is never the reference for another.
// When anything was dropped, lines left with nothing but spaces and text blocks left without
// lines are removed too. Boxes stay as they were. Returns whether anything was dropped.
bool remove_repeated_glyphs(PelTextPage& page);

// The same with an index that already holds every character of the page's text blocks, spaces
// included, in stored order and keyed by code point, such as the one a text page builder fills
// while it places characters; the index is used up.
bool remove_repeated_glyphs(PelTextPage& page, PelCharPositionIndex& index);

}  // namespace PelExtract
