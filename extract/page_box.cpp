#include "extract/page_box.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// Writers that keep numbers as objects of their own write "[4 0 R 5 0 R 6 0 R 7 0 R]". An array
// that holds references is read element by element, each reference giving the number it names.
bool parse_box_with_references(PelPdfDocument& document, std::string_view array_text,
                               PelBox& box) {
  const std::vector<std::string> elements = split_array_elements(array_text);
  int32_t number = 0;
  if (std::none_of(elements.begin(), elements.end(), [&](const std::string& element) {
        return parse_reference_text(element, &number);
      })) {
    return parse_box_array(array_text, box);
  }
  if (elements.size() != box.size()) return false;
  PelBox read{};
  for (size_t i = 0; i < elements.size(); ++i) {
    if (parse_number_text(elements[i], &read[i])) continue;
    if (!parse_reference_text(elements[i], &number)) return false;
    if (!parse_number_text(document.load_object(number).body_text, &read[i])) return false;
  }
  box = read;
  return true;
}

// A box without area ([0 0 0 0], or one whose corners share an edge) shows nothing: every other
// reader takes the page for one without that box, so it counts as absent and the next node up
// the /Parent chain (or the default) gives the box.
bool has_area(const PelBox& box) { return box[0] != box[2] && box[1] != box[3]; }

bool read_box(PelPdfDocument& document, std::string_view dict_text, std::string_view key,
              std::string_view lower_key, PelBox& box) {
  std::string array_text;
  if (!(mentions(dict_text, key) && number_array_value_of_key(document, dict_text, key, array_text)) &&
      !(mentions(dict_text, lower_key) &&
        number_array_value_of_key(document, dict_text, lower_key, array_text))) {
    return false;
  }
  PelBox read{};
  if (!parse_box_with_references(document, array_text, read) || !has_area(read)) return false;
  box = read;
  return true;
}

PelBox normalized(const PelBox& box) {
  return {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
          std::max(box[1], box[3])};
}

// What viewers show is the part of the crop box inside the media box. A crop box that lies
// inside stays as written; one that reaches outside is cut to the media box, and one that misses
// it altogether leaves the media box.
PelBox visible_crop_box(const PelBox& crop, const PelBox& media) {
  const PelBox c = normalized(crop);
  const PelBox m = normalized(media);
  if (c[0] >= m[0] && c[1] >= m[1] && c[2] <= m[2] && c[3] <= m[3]) return crop;
  const PelBox cut = {std::max(c[0], m[0]), std::max(c[1], m[1]), std::min(c[2], m[2]),
                      std::min(c[3], m[3])};
  if (!(cut[0] < cut[2] && cut[1] < cut[3])) return media;
  return cut;
}

bool read_rotate(PelPdfDocument& document, std::string_view dict_text, int32_t& rotate) {
  if (!mentions(dict_text, "/Rotate")) return false;
  size_t p = key_value_position(dict_text, "/Rotate");
  if (p == std::string_view::npos) return false;
  p = skip_space_and_comments(dict_text, p, dict_text.size());
  if (p >= dict_text.size()) return false;
  std::string_view text = dict_text.substr(p);
  std::string referenced;
  int32_t number = 0;
  int32_t generation = 0;
  if (parse_reference(text, &number, &generation)) {
    referenced = referenced_number_text(document, number);
    text = referenced;
  }
  size_t consumed = 0;
  const int32_t value = parse_integer(text, &consumed);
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
    const std::shared_ptr<const PelPdfObject> object = document.load_object_view(number);
    const std::string_view dict = object->dict_text;
    if (!have_crop) have_crop = read_box(document, dict, "/CropBox", "/cropbox", result.crop_box);
    if (!have_media) {
      have_media = read_box(document, dict, "/MediaBox", "/mediabox", result.media_box);
    }
    if (!have_rotate) have_rotate = read_rotate(document, dict, result.rotate);
    if (have_crop && have_media && have_rotate) break;
    number = mentions(dict, "/Parent") ? reference_of_key(dict, "/Parent") : -1;
  }
  // Without a media box of its own the page has only the default to cut against: its crop box
  // stays as written.
  if (!have_crop) {
    result.crop_box = result.media_box;
  } else if (have_media) {
    result.crop_box = visible_crop_box(result.crop_box, result.media_box);
  }
  return result;
}

}  // namespace PelExtract
