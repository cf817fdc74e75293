// Measuring font programs with the calling thread's FreeType library: ascent and descent over all
// glyphs, and advance widths of the codes a font's dictionaries left without one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdf_fonts/cid_to_gid_map.h"
#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/freetype_library.h"

namespace PelExtract {

// Opens face 0 of a program held in `bytes`, which must outlive the face; null when FreeType
// refuses it or there are no bytes.
PelFtFace open_memory_face(FT_Library library, std::span<const uint8_t> bytes);
// The first of `paths` that FreeType opens, or null.
PelFtFace open_first_font_file(FT_Library library, const std::vector<std::string>& paths);

// Ascent and descent in em of an open face: the face's ascender and descender (0.8 and -0.2 when
// zero), widened to the extent of every glyph that loads.
void measure_face_ascent_descent(FT_Face face, float* ascent, float* descent);

// Adds advance widths in em to `widths` (code -> width) for codes that have none yet, from the
// glyph each code maps to (through `unicode`, code -> code points, when given).
void measure_face_widths(FT_Face face, bool is_type0, const PelCidToGidMap& cid_to_gid,
                         const CodeToUnicodeMap* unicode, CodeWidthMap& widths);

}  // namespace PelExtract
