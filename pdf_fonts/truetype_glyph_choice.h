// Which glyph of a simple font's TrueType program renderers draw for each code. They go through
// the program's cmap (the subtable chosen by the font's encoding and symbolic flag; the code
// itself in a symbol cmap, with 0xF000 added where needed; the Unicode value of the code's glyph
// name in a Unicode cmap; its Mac Roman code in a Mac cmap) and take the post table's names only
// where the cmap gives nothing. Poppler, pdfium and MuPDF differ in many choices (pdfium also sees
// the Unicode cmap FreeType makes up from the post table when a program has none): the answer of
// each is kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// What of a simple font's dictionaries the choice reads.
struct PelTrueTypeEncoding {
  bool encoding_given = false;   // the font has an /Encoding
  bool encoding_is_dict = false;
  std::string base_encoding;     // the /Encoding name, or the /BaseEncoding of its dictionary
  std::vector<std::pair<int32_t, std::string>> differences;
  int32_t flags = 0;             // the descriptor's /Flags
  const CodeToUnicodeMap* unicode = nullptr;  // the font's text, for codes no name reaches
};

// For codes 0..255: the glyph poppler, pdfium and MuPDF draw (0, the .notdef glyph, where one
// finds none). The face's selected charmap is left as it was found.
inline constexpr size_t kTrueTypeRenderers = 3;
using PelTrueTypeCodeGlyphs = std::array<std::array<FT_UInt, kTrueTypeRenderers>, 256>;
PelTrueTypeCodeGlyphs truetype_code_glyphs(FT_Face face, const PelTrueTypeEncoding& encoding);

// Whether the program's glyphs are reached through its cmap: a TrueType program, or any sfnt
// program of a font whose /Subtype is TrueType.
bool reads_glyphs_through_cmap(FT_Face face, bool truetype_subtype);

}  // namespace PelExtract
