/*
 * Finds the dictionaries a font's data is spread across and reads descriptor metrics, missing
 * width, font matrix scale and base name from them. Each lookup tries the font's own dictionary
 * first. For a Type0 font it then tries the first /DescendantFonts entry. Entries may be written
 * inline or behind references, which are resolved through the document's object store. Numbers
 * from the file pass through clamp_font_float or clamp_font_integer before they are stored in
 * float or integer fields.
 */
#include "pdf_fonts/font_descriptor.h"

#include <cmath>
#include <utility>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/font_numbers.h"

namespace PelExtract {

namespace {

bool is_type0(std::string_view dict_text) { return name_value_of_key(dict_text, "/Subtype") == "Type0"; }

// Only values whose magnitude is above 0.001 replace what the caller passed in, so a missing key
// (NaN) or a zero keeps the defaults. Ascent is stored as a positive em value; for example,
// /Ascent -718 gives 0.718.
bool ascent_descent(PelPdfDocument& document, std::string_view descriptor, float& ascent,
                    float& descent) {
  bool taken = false;
  const double a = number_of_key(document, descriptor, "/Ascent", std::nan(""));
  if (std::isfinite(a) && std::fabs(a) > 0.001) {
    ascent = clamp_font_float(std::fabs(a / 1000.0), ascent);
    taken = true;
  }
  const double d = number_of_key(document, descriptor, "/Descent", std::nan(""));
  if (std::isfinite(d) && std::fabs(d) > 0.001) {
    const float value = clamp_font_float(d / 1000.0, descent);
    // A positive /Descent is flipped so descent stays at or below zero: /Descent 212 and /Descent
    // -212 both give -0.212.
    descent = value > 0.0f ? -value : value;
    taken = true;
  }
  return taken;
}

}  // namespace

bool read_font_descriptor_entry(PelPdfDocument& document, std::string_view dict_text, std::string& descriptor) {
  // A reference is tried first. The inline dictionary is read only when the reference is absent or
  // its object has no dictionary text.
  if (const std::int32_t ref = reference_of_key(dict_text, "/FontDescriptor"); ref > 0) {
    descriptor = document.load_object_view(ref)->dict_text;
  }
  if (descriptor.empty()) dict_value_of_key(dict_text, "/FontDescriptor", descriptor);
  return !descriptor.empty();
}

void read_missing_width_descriptor(PelPdfDocument& document, std::string_view dict_text, std::string& descriptor) {
  read_font_descriptor_entry(document, dict_text, descriptor);
}

std::int32_t first_descendant_font(std::string_view text, const PelFontObjectSource& source,
                                   std::string* inline_dict) {
  if (inline_dict) inline_dict->clear();
  // A missing key, an unbalanced array or an array whose first element is neither a reference nor
  // a dictionary all return -1.
  const std::size_t key_end = key_value_position(text, "/DescendantFonts");
  if (key_end == std::string_view::npos) return -1;
  const std::size_t value = skip_space_and_comments(text, key_end, text.size());
  std::vector<std::int32_t> numbers;
  if (value < text.size() && text[value] == '[') {
    std::string array;
    if (!balanced_array_at(text, value, array)) return -1;
    parse_reference_array(array, numbers);
    if (!numbers.empty()) return numbers.front();
    std::string dict;
    std::size_t end = 0;
    // Position 1 is just past the '['. With no references in the array, the first element must be
    // an inline << >> dictionary, reported as 0.
    const std::size_t p = skip_space_and_comments(array, 1, array.size());
    if (p + 1 >= array.size() || array.compare(p, 2, "<<") != 0 || !dict_text_at(array, p, dict, end)) return -1;
    if (inline_dict) *inline_dict = std::move(dict);
    return 0;
  }
  std::int32_t number = 0;
  std::int32_t generation = 0;
  if (!parse_reference(text.substr(value), &number, &generation) || number < 1) return -1;
  // A reference names either the descendant itself or an array object that lists it.
  const std::string body = trim_whitespace(source.body_text(number));
  if (!body.empty() && body[0] == '[') {
    parse_reference_array(body, numbers);
    return numbers.empty() ? -1 : numbers.front();
  }
  return number;
}

bool find_descendant_font(PelPdfDocument& document, const PelPdfObject& font, PelPdfObject& descendant) {
  // The output is reset so a false return never leaves an earlier font's descendant behind.
  descendant = PelPdfObject{};
  if (!is_type0(font.dict_text)) return false;
  const std::int32_t number =
      first_descendant_font(font.dict_text, document_font_object_source(document), &descendant.dict_text);
  // 0 means the descendant was written inline and its text already sits in descendant.dict_text.
  if (number == 0) return !descendant.dict_text.empty();
  if (number < 0) return false;
  descendant = document.load_object(number);
  // A load that gives neither a number nor any text counts as not found.
  return descendant.number > 0 || !descendant.dict_text.empty() || !descendant.body_text.empty();
}

bool find_font_descriptor(PelPdfDocument& document, const PelPdfObject& font, std::string& descriptor) {
  descriptor.clear();
  if (read_font_descriptor_entry(document, font.dict_text, descriptor)) return true;
  if (!is_type0(font.dict_text)) return false;
  PelPdfObject descendant;
  if (!find_descendant_font(document, font, descendant)) return false;
  // The descendant's descriptor is read only when the font's own dictionary has none.
  return read_font_descriptor_entry(document, descendant.dict_text, descriptor);
}

bool find_font_descriptor_via_descendant(PelPdfDocument& document, const PelPdfObject& font,
                                         std::string& descriptor) {
  descriptor.clear();
  if (read_font_descriptor_entry(document, font.dict_text, descriptor)) return true;
  PelPdfObject descendant;
  if (!find_descendant_font(document, font, descendant)) return false;
  return read_font_descriptor_entry(document, descendant.dict_text, descriptor);
}

// An explicit simple subtype wins even when the dictionary names Identity-H. Only for another or
// absent subtype does a plain text search for the markers decide.
bool reads_cmap_codes(std::string_view font_dict_text) {
  const std::string subtype = name_value_of_key(font_dict_text, "/Subtype");
  if (subtype == "Type0") return true;
  if (subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType" || subtype == "Type3") {
    return false;
  }
  for (const std::string_view marker :
       {"/Subtype /Type0", "/Subtype/Type0", "/Encoding /Identity-H", "/Encoding/Identity-H"}) {
    if (font_dict_text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

float read_missing_width(PelPdfDocument& document, const PelPdfObject& font) {
  std::string descriptor;
  read_missing_width_descriptor(document, font.dict_text, descriptor);
  // The descendant is consulted only for a Type0 font that has no descriptor of its own.
  if (descriptor.empty() && is_type0(font.dict_text)) {
    PelPdfObject descendant;
    if (find_descendant_font(document, font, descendant)) {
      read_missing_width_descriptor(document, descendant.dict_text, descriptor);
    }
  }
  const double width = number_of_key(document, descriptor, "/MissingWidth", 0.0);
  // The negated comparison also rejects NaN. /MissingWidth 250 gives 0.25 em.
  if (!(width > 0.0)) return -1.0f;
  return clamp_font_float(width / 1000.0, -1.0f);
}

bool read_descriptor_metrics(PelPdfDocument& document, std::string_view descriptor,
                             PelFontVerticalMetrics& metrics) {
  if (descriptor.empty()) return false;
  const bool taken = ascent_descent(document, descriptor, metrics.ascent, metrics.descent);
  // Flags and weight are always overwritten, with 0 and 400 when the descriptor lacks them. Ascent
  // and descent change only when present.
  metrics.flags = clamp_font_integer(number_of_key(document, descriptor, "/Flags", 0.0), 0);
  metrics.weight =
      clamp_font_float(number_of_key(document, descriptor, "/FontWeight", 400.0), 400.0f);
  return taken;
}

bool read_descriptor_ascent_descent(PelPdfDocument& document, std::string_view descriptor,
                                    std::pair<float, float>& ascent_descent_pair) {
  if (descriptor.empty()) return false;
  return ascent_descent(document, descriptor, ascent_descent_pair.first,
                        ascent_descent_pair.second);
}

float read_font_matrix_scale(PelPdfDocument& document, const PelPdfObject& font) {
  std::string array;
  if (!number_array_value_of_key(document, font.dict_text, "/FontMatrix", array)) return 1.0f;
  const std::size_t open = array.find('[');
  const std::size_t close = array.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return 1.0f;
  // Parsing is limited to the text before the last ']'. Only the first number counts: [0.001 0 0
  // 0.001 0 0] gives 0.001.
  const std::string_view inside = std::string_view(array).substr(0, close);
  const std::size_t p = skip_space_and_comments(inside, open + 1, inside.size());
  if (p >= inside.size()) return 1.0f;
  std::size_t used = 0;
  const double value = parse_real(inside.substr(p), &used);
  // An array with no number after '[' falls back to 1.0, as a missing /FontMatrix does.
  if (used == 0 || !std::isfinite(value)) return 1.0f;
  return clamp_font_float(value, 1.0f);
}

std::string normalize_base_font_name(std::string name) {
  if (!name.empty() && name[0] == '/') name.erase(0, 1);
  // The tag is dropped only when '+' sits at index 1 to 7. "ABCDEF+Helvetica" gives "Helvetica",
  // while "+Name" or a '+' at index 8 or later keeps the name whole.
  if (const auto plus = name.find('+'); plus != std::string::npos && plus >= 1 && plus <= 7) name.erase(0, plus + 1);
  return name;
}

}  // namespace PelExtract
