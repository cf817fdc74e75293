#include "pdf_fonts/font_encoding_name.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"

namespace PelExtract {

std::string font_encoding_name(PelPdfDocument& document, std::string_view font_dict_text) {
  std::string name = name_value_of_key(font_dict_text, "/Encoding");
  if (!name.empty()) return name;
  if (const int32_t number = reference_of_key(font_dict_text, "/Encoding"); number > 0) {
    const PelPdfObject encoding = document.load_object(number);
    name = name_value_of_key(encoding.dict_text, "/BaseEncoding");
    if (name.empty()) name = name_value_of_key(encoding.body_text, "/BaseEncoding");
    return name;
  }
  std::string encoding_dict;
  if (dict_value_of_key(font_dict_text, "/Encoding", encoding_dict)) {
    name = name_value_of_key(encoding_dict, "/BaseEncoding");
  }
  return name;
}

}  // namespace PelExtract
