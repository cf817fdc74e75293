#pragma once
// The five PDF objects that embed one insertion font (program, descriptor, CID font, ToUnicode
// CMap, Type0 font), the font-program subsetter, and the stream compressor of text insertion.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "insert_text/font_set.h"

namespace PelExtract {

struct DeflatedBytes {
  std::vector<uint8_t> bytes;
  bool compressed = false;  // false only when the compressor could not start
};

DeflatedBytes deflate_bytes(const std::vector<uint8_t>& input);

// Bytes below 0x21 or above 0x7E and ( ) / < > [ ] become `fill`.
void replace_unsafe_name_chars(char* first, char* last, char fill);

bool is_cff_program(const std::vector<uint8_t>& bytes);

// UTF-16 code units in upper-case hexadecimal, surrogate pairs above U+FFFF.
std::string utf16_hex(const std::vector<uint32_t>& code_points);

// The ToUnicode bfchar entry "<gid> <text>" of one glyph; empty when the glyph stands for no
// text or when its entry would be longer than readers take (such a glyph's text is given in the
// content instead).
std::string tounicode_entry(uint32_t gid, const std::vector<uint32_t>& code_points);

struct EmbeddedProgram {
  std::vector<uint8_t> bytes;
  // Glyph ids of the whole font to those of `bytes`; empty when `bytes` is the whole font.
  std::map<uint32_t, uint32_t> glyph_map;
};

// A CFF-based OpenType font ("OTTO") is cut down to the slot's used code points; any other font,
// or a subsetting failure, gives the whole file.
EmbeddedProgram make_embedded_program(const FontSlot& slot);

struct EmbeddedFontObjects {
  std::string resource_name;                // "/" + embedded name
  std::map<int32_t, std::string> objects;   // N .. N + 4
};

EmbeddedFontObjects write_embedded_font_objects(
    int32_t first_number, const std::vector<uint8_t>& embedded_bytes, FT_Face naming_face,
    const std::string& embedded_name,
    const std::map<uint32_t, std::vector<uint32_t>>& glyph_unicodes);

}  // namespace PelExtract
