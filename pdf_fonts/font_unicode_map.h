// Builds one font's code-to-Unicode map from its dictionary: ToUnicode, predefined CMaps, the CID
// collection, the simple-font encoding, the Type3 repair and the symbolic-family tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/font_object_source.h"

namespace PelExtract {

CodeToUnicodeMap build_font_unicode_map(std::string_view font_dict_text, const PelFontObjectSource& source);
// The same map, shared: a composite font read through a predefined CMap and its collection's map
// (the same for every such font) gets the one map the process builds for that pair.
std::shared_ptr<const CodeToUnicodeMap> build_shared_font_unicode_map(std::string_view font_dict_text,
                                                                      const PelFontObjectSource& source);

// Code -> CID (as the single value) of a composite font whose CMap is not the identity: a
// predefined CJK CMap (shared by the whole process), or an embedded CMap's cid sections. Null
// when the code is the CID (Identity-H and -V, or no usable CMap).
std::shared_ptr<const CodeToUnicodeMap> font_code_cids(std::string_view font_dict_text,
                                                       const PelFontObjectSource& source);

// Registry-Ordering of a /CIDSystemInfo dictionary text, or empty.
std::string cid_collection_name(std::string_view cid_system_info_text);

}  // namespace PelExtract
