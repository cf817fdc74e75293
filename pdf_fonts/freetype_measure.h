// Measuring font programs with the calling thread's FreeType library: ascent and descent over all
// glyphs, and advance widths of the codes a font's dictionaries left without one.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_fonts/cid_to_gid_map.h"
#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/freetype_library.h"

namespace PelExtract {

struct PelPdfDocument;
struct PelPdfObject;

// Opens face 0 of a program held in `bytes`, which must outlive the face; null when FreeType
// refuses it or there are no bytes.
PelFtFace open_memory_face(FT_Library library, std::span<const uint8_t> bytes);
// The first of `paths` that FreeType opens, or null.
PelFtFace open_first_font_file(FT_Library library, const std::vector<std::string>& paths);

// Ascent and descent in em of an open face: the face's ascender and descender (0.8 and -0.2 when
// zero), widened to the extent of every glyph that loads. With `advances`, also the unscaled
// advance of each glyph in em, by glyph index (NaN for one that does not load).
void measure_face_ascent_descent(FT_Face face, float* ascent, float* descent,
                                 std::vector<float>* advances = nullptr);

// Ascent and descent in em as an open face's own tables give them: its ascender and descender
// (hhea, else OS/2), else the bounds of head's box, else 0.8 and -0.2; a value that is zero does
// not count.
void measure_face_table_ascent_descent(FT_Face face, float* ascent, float* descent);

// The codes a measurement is for: a caller that drops the widths of other codes asks for no
// glyph to be loaded for them.
struct PelMeasuredCodes {
  std::int64_t first = 0;
  std::int64_t last = std::numeric_limits<std::int64_t>::max();
};

// Adds advance widths in em to `widths` (code -> width) for codes that have none yet, from the
// glyph each code maps to (through `unicode`, code -> code points, when given).
void measure_face_widths(FT_Face face, bool is_type0, const PelCidToGidMap& cid_to_gid,
                         const CodeToUnicodeMap* unicode, CodeWidthMap& widths,
                         const PelMeasuredCodes& codes = {});

// The program named by the first of /FontFile2, /FontFile, /FontFile3 in a descriptor that
// refers to an object, decoded by its own filters (its raw bytes when decoding gives nothing);
// empty when there is none or its object holds no stream bytes.
std::vector<uint8_t> read_embedded_font_program(PelPdfDocument& document,
                                                std::string_view descriptor);

// Ascent and descent in em from the descriptor's embedded program (its tables), else from the
// first substitute file of `base_font_name` that opens (over all its glyphs); false, and the
// outputs untouched, when nothing opens.
bool measure_program_ascent_descent(PelPdfDocument& document, std::string_view descriptor,
                                    std::string_view base_font_name, float* ascent,
                                    float* descent);

// Adds widths measured from the descriptor's embedded program for codes without one; a font
// without an embedded program gets none.
void measure_program_widths(PelPdfDocument& document, std::string_view descriptor, bool is_type0,
                            const PelCidToGidMap& cid_to_gid, const CodeToUnicodeMap* unicode,
                            CodeWidthMap& widths, const PelMeasuredCodes& codes = {});

// Sets ascent and descent of `metrics` from the font's embedded program, else from the first
// substitute file of its base name that opens; leaves the record untouched when none opens.
void measure_font_ascent_descent(PelPdfDocument& document, const PelPdfObject& font,
                                 PelFontVerticalMetrics& metrics);

// Adds widths measured from the font's embedded program for codes without one; `unicode` (the
// font's code-to-Unicode map, or null) leads codes to glyphs through their Unicode values.
// Only `codes` are measured; when each of them has a width already, the program is not read.
void measure_font_widths(PelPdfDocument& document, const PelPdfObject& font,
                         const CodeToUnicodeMap* unicode, CodeWidthMap& widths,
                         const PelMeasuredCodes& codes = {});

// A standard 14 font (or one named after one) that embeds no program and gives no /Widths:
// adds the widths of its shipped URW substitute, in the font's style, for codes without one.
void measure_standard_font_widths(PelPdfDocument& document, const PelPdfObject& font,
                                  const CodeToUnicodeMap* unicode, CodeWidthMap& widths);

// Font programs opened and measured in this process so far (a substitute program once).
uint64_t font_program_measurement_count();

}  // namespace PelExtract
