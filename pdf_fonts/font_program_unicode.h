// Unicode read from a font's embedded program, for fonts whose dictionaries do not say what their
// codes mean: the built-in encoding of a Type1 or CFF program, and the characters each glyph of a
// composite font's program stands for.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_fonts/cid_to_gid_map.h"
#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/font_object_source.h"

namespace PelExtract {

// The program a font descriptor embeds (/FontFile2, /FontFile, /FontFile3, first found), decoded
// by its own filters; empty when there is none.
std::vector<uint8_t> embedded_program_bytes(std::string_view descriptor_text, const PelFontObjectSource& source);

// (code, characters) of every code 0..255 that the program's built-in encoding gives a glyph whose
// name stands for known characters; empty for a program without one (TrueType) or one FreeType
// refuses.
std::vector<std::pair<int32_t, std::vector<int32_t>>> program_builtin_encoding(std::span<const uint8_t> program);

// CID -> the characters of the glyph a composite font draws for it: the CID leads to a glyph
// through `cid_to_gid`, the glyph to characters through the program's Unicode charmap read
// backwards, else through its glyph name. CIDs whose glyph stands for nothing known are left out.
CodeToUnicodeMap program_cid_unicode(std::span<const uint8_t> program, const PelCidToGidMap& cid_to_gid);

// The built-in encoding of a simple font's embedded Type1 or CFF program, as above; empty when the
// font embeds no such program.
std::vector<std::pair<int32_t, std::vector<int32_t>>> simple_font_program_encoding(std::string_view font_dict_text,
                                                                                 const PelFontObjectSource& source);

// Code -> characters through code -> CID (`code_cids`, the CID as the first value; null: the code
// is the CID) and CID -> characters.
CodeToUnicodeMap cids_to_unicode(const CodeToUnicodeMap* code_cids, const CodeToUnicodeMap& cid_unicode);

// Code -> characters of a composite font from its descendant's embedded program. `code_cids`
// (code -> CID as the first value) gives the CID of each code; null means the code is the CID
// (Identity-H and Identity-V). Empty when the descendant embeds no program.
CodeToUnicodeMap composite_font_program_unicode(std::string_view descendant_dict_text, const PelFontObjectSource& source,
                                                const CodeToUnicodeMap* code_cids);

// Font programs opened for their Unicode in this process so far.
uint64_t font_program_unicode_reads();

}  // namespace PelExtract
