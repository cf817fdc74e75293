#include "pdf_fonts/font_encoding_name.h"

#include "pdf/dict_text.h"

namespace PelExtract {

std::string font_encoding_name(std::string_view font_dict_text, const PelFontObjectSource& source,
                               std::string* encoding_dict) {
  std::string name = name_value_of_key(font_dict_text, "/Encoding");
  std::string dict;
  if (name.empty()) {
    if (const int32_t number = reference_of_key(font_dict_text, "/Encoding"); number > 0) {
      dict = source.dict_text(number);
      name = name_value_of_key(dict, "/BaseEncoding");
      if (name.empty()) name = name_value_of_key(source.body_text(number), "/BaseEncoding");
    }
  }
  if (dict.empty() && dict_value_of_key(font_dict_text, "/Encoding", dict) && name.empty()) {
    name = name_value_of_key(dict, "/BaseEncoding");
  }
  if (encoding_dict) *encoding_dict = std::move(dict);
  return name;
}

}  // namespace PelExtract
