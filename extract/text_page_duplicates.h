#pragma once
// The duplicate pass of page extraction: removes characters that a finished page still holds
// twice at the same place.

#include "extract/text_page.h"

namespace PelExtract {

// Walks the characters of the text blocks in order (U+0020 and generated spaces excluded) and
// drops every later character with the same code point whose origin lies within 0.1 x the
// earlier one's size on both axes; a dropped character is never the reference for another.
// When anything was dropped, lines left with nothing but spaces and text blocks left without
// lines are removed too. Boxes stay as they were. Returns whether anything was dropped.
bool remove_repeated_glyphs(PelTextPage& page);

}  // namespace PelExtract
