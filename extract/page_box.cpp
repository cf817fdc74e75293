#include "extract/page_box.h"

#include <set>
#include <string>
#include <string_view>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// The box under `key`, else under its lower-case spelling; an unreadable array counts as absent.
// A key that does not occur in the text at all needs no key lookup: /Pages nodes with long /Kids
// arrays are read for every page below them.
bool mentions(std::string_view text, std::string_view key) {
  return text.find(key) != std::string_view::npos;
}

bool read_box(PelPdfDocument& document, std::string_view dict_text, std::string_view key,
              std::string_view lower_key, PelBox& box) {
  std::string array_text;
  if (!(mentions(dict_text, key) && array_value_of_key(document, dict_text, key, array_text)) &&
      !(mentions(dict_text, lower_key) &&
        array_value_of_key(document, dict_text, lower_key, array_text))) {
    return false;
  }
  return parse_box_array(array_text, box);
}

bool read_rotate(std::string_view dict_text, int32_t& rotate) {
  if (!mentions(dict_text, "/Rotate")) return false;
  size_t p = key_value_position(dict_text, "/Rotate");
  if (p == std::string_view::npos) return false;
  p = skip_text_whitespace(dict_text, p);
  if (p >= dict_text.size()) return false;
  size_t consumed = 0;
  const int32_t value = parse_integer(dict_text.substr(p), &consumed);
  if (consumed == 0) return false;
  rotate = value;
  return true;
}

}  // namespace

PelPageBox collect_page_box(PelPdfDocument& document, int32_t page_index) {
  PelPageBox result;
  if (page_index < 0 || static_cast<size_t>(page_index) >= document.page_objects.size()) {
    return result;
  }
  int32_t number = document.page_objects[static_cast<size_t>(page_index)];
  bool have_media = false;
  bool have_crop = false;
  bool have_rotate = false;
  std::set<int32_t> visited;
  while (number >= 1 && visited.insert(number).second) {
    const PelPdfObject object = document.load_object(number);
    const std::string_view dict = object.dict_text;
    if (!have_crop) have_crop = read_box(document, dict, "/CropBox", "/cropbox", result.crop_box);
    if (!have_media) {
      have_media = read_box(document, dict, "/MediaBox", "/mediabox", result.media_box);
    }
    if (!have_rotate) have_rotate = read_rotate(dict, result.rotate);
    if (have_crop && have_media && have_rotate) break;
    number = mentions(dict, "/Parent") ? reference_of_key(dict, "/Parent") : -1;
  }
  if (!have_crop) result.crop_box = result.media_box;
  return result;
}

}  // namespace PelExtract
