/*
 * Parses colour-space values from a resources /ColorSpace dictionary into definitions.
 * parse_color_space dispatches on the value's form. A name that is not a family name is looked up
 * in the same dictionary's entries. An indirect reference is loaded and read either as an ICC
 * stream, by its /N, or as the colour-space value it holds. An array goes to
 * parse_color_space_array, which branches on its family name. Nested parses pass a greater depth,
 * and both parse_color_space and parse_indirect_color_space return the unset definition past
 * kColorSpaceMaxDepth, which stops name or reference chains that loop.
 */
#include "extract/color_space_resources.h"

#include <vector>

#include "extract/icc_profile.h"
#include "extract/page_resources.h"
#include "extract/pdf_function.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

PelColorSpaceDef icc_of_count(int64_t n) {
  if (n == 1) return make_color_space_def(ColorSpaceKind::Gray, 1);
  if (n == 3) return make_color_space_def(ColorSpaceKind::RGB, 3);
  if (n == 4) return make_color_space_def(ColorSpaceKind::CMYK, 4);
  // ICC counts of 1, 3 and 4 become the device kinds. Any other count stays ICCBased with that
  // many components, and a count below 1 (for example a missing /N read as 0) is taken as 3.
  return make_color_space_def(ColorSpaceKind::ICCBased, n >= 1 ? int32_t(n) : 3);
}

void read_alternate_and_tint(const std::vector<std::string>& elements, PelPdfDocument* document,
                             const ColorSpaceEntries* entries, int depth, int32_t inputs,
                             PelColorSpaceDef& def) {
  // Element 2 is the alternate space. Only its kind and count are kept, not its parameters.
  if (elements.size() >= 3) {
    PelColorSpaceDef alt = parse_color_space(elements[2], document, entries, depth + 1);
    def.alt_kind = alt.kind;
    def.alt_components = alt.components;
  }
  if (elements.size() >= 4) {
    // The tint function maps `inputs` colourants to the alternate's components. For example, an
    // alternate /DeviceCMYK gives 4 outputs, and an unparsed alternate gives 0.
    int32_t outputs =
        def.alt_components >= 1 ? def.alt_components : color_kind_components(def.alt_kind);
    load_pdf_function(elements[3], document, inputs, outputs, def.tint, depth + 1);
  }
}

PelColorSpaceDef parse_color_space_array(std::string_view text, PelPdfDocument* document,
                                         const ColorSpaceEntries* entries, int depth) {
  const std::vector<std::string> elements = split_array_elements(text);
  // An empty array has no family and gives the unset definition.
  if (elements.empty()) return {};
  const std::string family = parse_name_text(elements[0]);
  if (family == "ICCBased") {
    if (elements.size() < 2) return make_color_space_def(ColorSpaceKind::ICCBased, 3);
    const std::string& stream = elements[1];
    // A profile given as a reference is read through the indirect path, which looks at the
    // stream's /N.
    if (int32_t number = 0; parse_reference_text(stream, &number)) {
      PelColorSpaceDef r = parse_indirect_color_space(number, document, entries, depth + 1);
      if (r.kind == ColorSpaceKind::Gray || r.kind == ColorSpaceKind::RGB ||
          r.kind == ColorSpaceKind::CMYK || r.kind == ColorSpaceKind::ICCBased)
        return r;
      // Any other kind, including unset from a failed load, becomes ICCBased with the count it
      // had. For example, unset with 0 components becomes ICCBased with 3.
      return make_color_space_def(ColorSpaceKind::ICCBased, r.components >= 1 ? r.components : 3);
    }
    // An inline dictionary is read only for /N; with no /N, icc_of_count gets 0 and gives ICCBased
    // with 3.
    if (stream.starts_with("<<")) return icc_of_count(int_value_of_key(stream, "/N", 0));
    return make_color_space_def(ColorSpaceKind::ICCBased, 3);
  }
  if (family == "Lab") {
    PelColorSpaceDef def = make_color_space_def(ColorSpaceKind::Lab, 3);
    std::array<float, 3> white{};
    // The white point is taken only if all three values are positive. Otherwise the definition
    // keeps the default from PelColorSpaceDef.
    if (elements.size() >= 2 && parse_white_point(elements[1], white) && white[0] > 0 &&
        white[1] > 0 && white[2] > 0)
      def.white_point = white;
    return def;
  }
  if (family == "Separation") {
    PelColorSpaceDef def = make_color_space_def(ColorSpaceKind::Separation, 1);
    read_alternate_and_tint(elements, document, entries, depth, 1, def);
    return def;
  }
  if (family == "DeviceN") {
    // Counts the colourant names in element 1, skipping elements that are not names: [/Cyan
    // /Magenta] gives 2. With none found, the space still gets 1 component.
    int32_t names = 0;
    if (elements.size() >= 2 && elements[1].starts_with("["))
      for (const std::string& name : split_array_elements(elements[1]))
        if (!parse_name_text(name).empty()) ++names;
    PelColorSpaceDef def = make_color_space_def(ColorSpaceKind::DeviceN, names > 0 ? names : 1);
    read_alternate_and_tint(elements, document, entries, depth, def.components, def);
    return def;
  }
  // Both families read element 1 as their base or underlying space. Indexed keeps 1 component, the
  // index. Pattern takes the underlying space's count, or 0 when there is no element 1.
  if (family == "Indexed" || family == "I" || family == "Pattern") {
    const bool indexed = family != "Pattern";
    PelColorSpaceDef def = indexed ? make_color_space_def(ColorSpaceKind::Indexed, 1)
                                   : make_color_space_def(ColorSpaceKind::Pattern, 0);
    if (elements.size() >= 2) {
      PelColorSpaceDef base = parse_color_space(elements[1], document, entries, depth + 1);
      def.alt_kind = base.kind;
      def.alt_components = base.components;
      if (!indexed) def.components = base.components;
    }
    return def;
  }
  // Other families, such as a one-element [/DeviceRGB], map by the bare name; unknown families
  // give the unset definition.
  return color_space_family(family);
}

}  // namespace

// Accepts only an inline dictionary starting with "<<". It finds the /WhitePoint value, skips
// space and comments, reads one balanced array and uses its first three numbers.
bool parse_white_point(std::string_view element, std::array<float, 3>& white_point) {
  const std::string text = trim_whitespace(element);
  if (!text.starts_with("<<")) return false;
  std::string array;
  size_t position = key_value_position(text, "/WhitePoint");
  if (position == std::string::npos) return false;
  position = skip_space_and_comments(text, position, text.size());
  if (!balanced_array_at(text, position, array)) return false;
  std::vector<float> numbers = parse_number_array(array);
  if (numbers.size() < 3) return false;
  white_point = {numbers[0], numbers[1], numbers[2]};
  return true;
}

PelColorSpaceDef parse_color_space(std::string_view value, PelPdfDocument* document,
                                   const ColorSpaceEntries* entries, int depth) {
  // The depth cap ends loops such as an entry whose value is its own name.
  if (depth > kColorSpaceMaxDepth) return {};
  const std::string text = trim_whitespace(value);
  if (text.empty()) return {};
  if (text[0] == '/') {
    const std::string name = parse_name_text(text);
    PelColorSpaceDef family = color_space_family(name);
    // Family names are tried before resource entries, so an entry named /DeviceRGB can never
    // replace the device space.
    if (family.kind != ColorSpaceKind::Unset) return family;
    if (entries) {
      auto it = entries->find(name);
      // The entry's value is parsed in turn with the same entries. This lets one entry name
      // another, and the deeper depth bounds how far such chains go.
      if (it != entries->end()) return parse_color_space(it->second, document, entries, depth + 1);
    }
    return {};
  }
  // A reference is tried before the array test because "5 0 R" starts with a digit, not '['.
  if (int32_t number = 0; parse_reference_text(text, &number))
    return parse_indirect_color_space(number, document, entries, depth + 1);
  // Anything else, such as a number or a string, is not a colour space.
  if (text[0] != '[') return {};
  return parse_color_space_array(text, document, entries, depth);
}

PelColorSpaceDef parse_indirect_color_space(int32_t number, PelPdfDocument* document,
                                            const ColorSpaceEntries* entries, int depth) {
  if (!document || number <= 0 || depth > kColorSpaceMaxDepth) return {};
  PelPdfObject object = document->load_object(number);
  // A stream with a positive /N is read as an ICC profile. Counts 1 and 4 become the device spaces
  // without decoding the stream.
  if (object.has_stream && !object.dict_text.empty()) {
    int64_t n = int_value_of_key(object.dict_text, "/N", 0);
    if (n == 1) return make_color_space_def(ColorSpaceKind::Gray, 1);
    if (n == 4) return make_color_space_def(ColorSpaceKind::CMYK, 4);
    if (n == 3) {
      PelColorSpaceDef def = make_color_space_def(ColorSpaceKind::ICCBased, 3);
      // Only three-component profiles are decoded and parsed, which can fill the definition's
      // profile data. An empty stream keeps the default values.
      if (!object.stream.empty()) {
        std::vector<uint8_t> profile = decoded_or_stored(*document, object, object.dict_text);
        parse_icc_profile(as_text(profile), def);
      }
      return def;
    }
    if (n > 0) return make_color_space_def(ColorSpaceKind::ICCBased, int32_t(n));
  }
  // A non-stream object, or a stream whose /N is missing or not positive, is parsed as a plain
  // colour-space value. Its body text is used first, then its dictionary text. An object holding
  // [/Indexed ...] takes this path.
  std::string body = trim_whitespace(object.body_text);
  if (body.empty()) body = trim_whitespace(object.dict_text);
  if (body.empty()) return {};
  return parse_color_space(body, document, entries, depth + 1);
}

void collect_color_spaces_from_resources(PelPdfDocument& document, std::string_view resources,
                                         ColorSpaceMap& map) {
  if (resources.empty()) return;
  const std::string dict = dict_of_key(document, resources, "/ColorSpace", true);
  // Resources without a /ColorSpace entry add nothing.
  if (dict.empty()) return;
  // The entries are parsed once and handed to every parse, so an entry can name another entry of
  // the same dictionary.
  const ColorSpaceEntries entries = parse_dict_entries(dict);
  // Entries with an empty name or value are skipped. Assigning through operator[] replaces what a
  // same-named entry from earlier resources put in the map.
  for (const auto& [name, value] : entries)
    if (!name.empty() && !value.empty())
      map[name] = parse_color_space(value, &document, &entries, 0);
}

ColorSpaceMap collect_page_color_spaces(PelPdfDocument& document, int32_t page_index) {
  ColorSpaceMap map;
  collect_color_spaces_from_resources(document, page_resources_text(document, page_index), map);
  return map;
}

}  // namespace PelExtract
