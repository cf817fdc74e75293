// The encoding name of a font: its /Encoding name, else the /BaseEncoding of the encoding
// dictionary that /Encoding refers to or holds.
#pragma once

#include <string>
#include <string_view>

namespace PelExtract {

struct PelPdfDocument;

std::string font_encoding_name(PelPdfDocument& document, std::string_view font_dict_text);

}  // namespace PelExtract
