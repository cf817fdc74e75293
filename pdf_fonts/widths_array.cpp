/*
 * Pairs each code from first_code on with the next number inside the array's outermost brackets.
 */
#include "pdf_fonts/widths_array.h"

#include "pdf/text_primitives.h"

namespace PelExtract {

std::vector<std::pair<int32_t, double>> read_widths_array(std::string_view array_text,
                                                          int32_t first_code, int32_t last_code) {
  std::vector<std::pair<int32_t, double>> entries;
  const size_t open = array_text.find('[');
  const size_t close = array_text.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || open > close) {
    return entries;
  }
  size_t position = open + 1;
  // The code is kept as int64_t, so a last_code of INT32_MAX cannot overflow the increment.
  for (int64_t code = first_code; code <= last_code; ++code) {
    while (position < close && is_text_whitespace(static_cast<uint8_t>(array_text[position]))) {
      ++position;
    }
    // If there are fewer numbers than codes, the remaining codes get no entry.
    if (position >= close) break;
    size_t consumed = 0;
    const double value = parse_real(array_text.substr(position, close - position), &consumed);
    // An entry that is not a number, such as a name or a nested array, ends the reading.
    if (consumed == 0) break;
    position += consumed;
    // A malformed number ("-30.-1") is one entry to renderers: its code takes the number read,
    // and the next code the entry after it.
    while (position < close && !is_text_whitespace(static_cast<uint8_t>(array_text[position])) &&
           !is_pdf_delimiter(static_cast<uint8_t>(array_text[position])))
      ++position;
    // The entry is added only after any trailing junk of its number has been skipped.
    entries.emplace_back(static_cast<int32_t>(code), value);
  }
  return entries;
}

}  // namespace PelExtract
