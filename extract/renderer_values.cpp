/*
 * Reads names and numbers from dictionary text whether they are written inline or given by a
 * reference. Numbers are parsed in fixed notation only, without an exponent.
 */
#include "extract/renderer_values.h"

#include <charconv>
#include <cmath>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

std::string referenced_value(PelPdfDocument& document, int32_t number) {
  // The object body is wrapped as the value of /V, so the ordinary key readers can read it
  // whatever type of object it is.
  return "<< /V " + document.load_object(number).body_text + " >>";
}

std::string resolved_name(PelPdfDocument& document, std::string_view dict, std::string_view key) {
  // A key whose value is a reference reads its name from the referenced object; otherwise the name
  // is read inline.
  const int32_t number = reference_of_key(dict, key);
  return number > 0 ? name_value_of_key(referenced_value(document, number), "/V")
                    : name_value_of_key(dict, key);
}

double pdf_number_at(std::string_view text, size_t at, double default_value) {
  // A key that was not found gives the default.
  if (at == std::string_view::npos) return default_value;
  while (at < text.size() && is_pdf_whitespace(static_cast<uint8_t>(text[at]))) ++at;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  // std::from_chars does not accept a leading '+', so it is skipped first.
  if (first < last && *first == '+') ++first;
  double value = 0;
  // Fixed format stops before any exponent, so "1e-30" reads as 1. Trailing text is ignored. Text
  // with no number, or a non-finite result, gives the default.
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  return error == std::errc() && std::isfinite(value) ? value : default_value;
}

double resolved_number(PelPdfDocument& document, std::string_view dict, std::string_view key,
                       double default_value) {
  const int32_t number = reference_of_key(dict, key);
  if (number <= 0) return pdf_number_at(dict, key_value_position(dict, key), default_value);
  const std::string value = referenced_value(document, number);
  return pdf_number_at(value, key_value_position(value, "/V"), default_value);
}

}  // namespace PelExtract
