/*
 * Decodes the #xx escapes of a PDF name into the bytes they stand for; every other character is
 * copied as it is.
 */
#include "pdf/name_decoding.h"

#include <cstdint>

#include "pdf/text_primitives.h"

namespace PelExtract {

void decode_pdf_name_into(std::string_view raw, std::string& name) {
  if (raw.find('#') == std::string_view::npos) {
    name.assign(raw);
    return;
  }
  name.clear();
  name.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '#' && i + 2 < raw.size()) {
      const int high = hex_digit_or_none(static_cast<uint8_t>(raw[i + 1]));
      const int low = hex_digit_or_none(static_cast<uint8_t>(raw[i + 2]));
      // "A#20B" gives "A B". "#00", "#zz" and a '#' with fewer than two characters after it stay
      // as written.
      if (high >= 0 && low >= 0 && (high | low) != 0) {
        name.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    name.push_back(raw[i]);
  }
}

std::string decode_pdf_name(std::string_view raw) {
  std::string name;
  decode_pdf_name_into(raw, name);
  return name;
}

}  // namespace PelExtract
