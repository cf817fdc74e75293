/*
 * Reads the lookup element of an Indexed colour-space array: an inline hexadecimal string, a
 * literal string, or a reference to a lookup stream, which the caller loads.
 */
#include "extract/indexed_palette.h"

#include <string>

#include "pdf/dict_text.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Pairs of non-blank characters between "<" and ">"; a last unpaired digit is dropped.
bool read_hex_lookup(std::string_view element, std::vector<uint8_t>& out) {
  // The search starts after the '<'; with no '>' the lookup is not found.
  size_t close = element.find('>', 1);
  if (close == std::string_view::npos) return false;
  std::string digits;
  for (char c : element.substr(1, close - 1))
    if (!is_pdf_whitespace(uint8_t(c))) digits += c;
  // Only whole pairs become bytes: "<0A F>" gives the digits "0AF", so one byte 0x0A, and the F is
  // dropped.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    // A non-hex character counts as 0, so "<ZZ>" gives one byte 0.
    auto value = [](char c) { return is_hex_digit(c) ? hex_digit_value(uint8_t(c)) : 0; };
    out.push_back(uint8_t(value(digits[i]) * 16 + value(digits[i + 1])));
  }
  return true;
}

}  // namespace

PelPaletteLookup indexed_palette_lookup(std::string_view color_space_array) {
  PelPaletteLookup lookup;
  const std::string trimmed = trim_whitespace(color_space_array);
  const std::vector<std::string> elements = split_array_elements(trimmed);
  // The array needs the family, base, hival and lookup elements.
  if (elements.size() < 4) return lookup;
  const std::string family = parse_name_text(elements[0]);
  if (family != "Indexed" && family != "I") return lookup;
  const std::string& element = elements[3];
  int32_t number = 0;
  // "<<" opens a dictionary, not a hexadecimal string.
  if (element.starts_with("<") && !element.starts_with("<<")) {
    lookup.found = read_hex_lookup(element, lookup.bytes);
  } else if (element.starts_with("(")) {
    size_t position = 0;
    lookup.bytes = read_literal_string(as_bytes(element), position);
    lookup.found = true;
  } else if (parse_reference_text(element, &number)) {
    lookup.stream_object = number;
    lookup.found = true;
  }
  return lookup;
}

}  // namespace PelExtract
