/*
 * Reads a font's /Encoding entry in its three forms: a name, a reference to an encoding object, or
 * an inline dictionary. From it the file gives the base encoding name and a composite font's
 * writing mode.
 */
#include "pdf_fonts/font_encoding_name.h"

#include <cstdint>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf_fonts/cid_cmaps.h"

namespace PelExtract {

std::string font_encoding_name(std::string_view font_dict_text, const PelFontObjectSource& source,
                               std::string* encoding_dict) {
  std::string name = name_value_of_key(font_dict_text, "/Encoding");
  std::string dict;
  if (name.empty()) {
    // For a referenced encoding, /BaseEncoding is read from the object's dictionary, then from its
    // body text when the dictionary has none.
    if (const int32_t number = reference_of_key(font_dict_text, "/Encoding"); number > 0) {
      dict = source.dict_text(number);
      name = name_value_of_key(dict, "/BaseEncoding");
      if (name.empty()) name = name_value_of_key(source.body_text(number), "/BaseEncoding");
    }
  }
  // The inline dictionary is tried only when no referenced dictionary text was obtained, and its
  // /BaseEncoding fills the name only when it is still empty.
  if (dict.empty() && dict_value_of_key(font_dict_text, "/Encoding", dict) && name.empty()) {
    name = name_value_of_key(dict, "/BaseEncoding");
  }
  if (encoding_dict) *encoding_dict = std::move(dict);
  return name;
}

int font_writing_mode(std::string_view font, const PelFontObjectSource& source) {
    const std::string name = name_value_of_key(font, "/Encoding");
    // Any name ending in -V counts as vertical before the predefined CMap table is consulted.
    if (name.ends_with("-V")) return 1;
    if (const PelCidCMap* cmap = find_cid_cmap(name)) return cmap->wmode == 1 ? 1 : 0;
    if (const std::int32_t ref = reference_of_key(font, "/Encoding"); ref > 0) {
        if (int_value_of_key(source.dict_text(ref), "/WMode", 0) == 1) return 1;
        // The CMap program sets it as well: "/WMode 1 def".
        const std::vector<std::uint8_t> bytes = source.stream_bytes(ref);
        const std::string_view program(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // The decoded stream is scanned as text for the same key a dictionary would hold.
        if (int_value_of_key(program, "/WMode", 0) == 1) return 1;
    }
    return 0;
}

}  // namespace PelExtract
