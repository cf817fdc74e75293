// The encoding name of a font: its /Encoding name, else the /BaseEncoding of the encoding
// dictionary that /Encoding refers to or holds.
#pragma once

#include <string>
#include <string_view>

#include "pdf_fonts/font_object_source.h"

namespace PelExtract {

// `encoding_dict`, when given, receives the encoding dictionary's text (empty when /Encoding is a
// name or missing) for the /Differences it may hold.
std::string font_encoding_name(std::string_view font_dict_text, const PelFontObjectSource& source,
                               std::string* encoding_dict = nullptr);

// 1 when a composite font writes vertically: its /Encoding names a vertical CMap (Identity-V, a
// predefined "-V" CMap) or is an embedded CMap whose /WMode is 1; 0 otherwise.
int font_writing_mode(std::string_view font_dict_text, const PelFontObjectSource& source);

}  // namespace PelExtract
