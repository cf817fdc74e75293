// Builds one font's code-to-Unicode map from its dictionary: ToUnicode, predefined CMaps, the CID
// collection, the simple-font encoding, the Type3 repair and the symbolic-family tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// How a font builder reads the objects a font dictionary refers to. Each callable gets an object
// number and returns an empty value when the object is missing.
struct PelFontObjectSource {
    std::function<std::string(std::int32_t)> dict_text;
    std::function<std::string(std::int32_t)> body_text;
    // Stream bytes decoded by the object's own filters, the raw bytes when decoding yields nothing.
    std::function<std::vector<std::uint8_t>(std::int32_t)> stream_bytes;
};

CodeToUnicodeMap build_font_unicode_map(std::string_view font_dict_text, const PelFontObjectSource& source);

// Registry-Ordering of a /CIDSystemInfo dictionary text, or empty.
std::string cid_collection_name(std::string_view cid_system_info_text);
// The first object of /DescendantFonts (inline array, referenced array or single reference), or -1.
std::int32_t first_descendant_font(std::string_view font_dict_text, const PelFontObjectSource& source);

}  // namespace PelExtract
