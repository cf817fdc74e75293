// Builds one font's code-to-Unicode map from its dictionary: ToUnicode, predefined CMaps, the CID
// collection, the simple-font encoding, the Type3 repair and the symbolic-family tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/font_object_source.h"

namespace PelExtract {

// Where the form-resource builder reads a font differently from the page collectors.
struct PelUnicodeMapRules {
    // The CID collection's map is taken even when the /Encoding name says UTF16 or UCS2.
    bool collection_whatever_the_encoding = false;
    // The symbolic-family table is applied before the Type3 placeholder repair, not after it.
    bool symbolic_table_before_type3_repair = false;
};

// The rules of the form-resource builder.
inline constexpr PelUnicodeMapRules kFormUnicodeMapRules = {true, true};

CodeToUnicodeMap build_font_unicode_map(std::string_view font_dict_text, const PelFontObjectSource& source,
                                        const PelUnicodeMapRules& rules = {});

// Registry-Ordering of a /CIDSystemInfo dictionary text, or empty.
std::string cid_collection_name(std::string_view cid_system_info_text);

}  // namespace PelExtract
