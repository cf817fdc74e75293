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

CodeToUnicodeMap build_font_unicode_map(std::string_view font_dict_text, const PelFontObjectSource& source);

// Registry-Ordering of a /CIDSystemInfo dictionary text, or empty.
std::string cid_collection_name(std::string_view cid_system_info_text);

}  // namespace PelExtract
