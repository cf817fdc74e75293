/*
 * Builds what an insertion writes back for a page: the matrix from user space to display space, a
 * /Contents value that puts the old streams between a save stream and a restore stream, the page
 * dictionary with those entries set, and resources or font objects rewritten where they already
 * live. Rewritten existing objects are gathered in `replaced_objects`, keyed by object number and
 * shared by every page of one call. try_emplace keeps the first page's text and reports a conflict
 * when a later page would write the same object differently. New stream objects state a /Length
 * equal to their data, and old content streams whose stated length differs from their data are
 * copied with the true one.
 */
#include "insert_text/page_content_links.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "extract/page_resources.h"
#include "pdf/clean_dict.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/document_rewrite.h"

namespace PelExtract {
namespace {

// Generation is always 0, so 12 gives "12 0 R".
std::string ref(int32_t number) { return std::to_string(number) + " 0 R"; }

}  // namespace

PelMatrix box_display_matrix(const PelPageBox& box) {
  int64_t r = box.rotate;
  // Brings /Rotate into 0..359: -90 becomes 360 - 90 = 270, while -360 becomes 360, which the next
  // line turns into 0.
  r = r >= 0 ? r % 360 : 360 - ((-r) % 360);
  if (r == 360) r = 0;
  // Rounds to the nearest quarter turn: 100 gives (145 / 90) * 90 = 90, 44 gives 0, and 315 gives
  // 360, which then becomes 0.
  int64_t angle = ((r + 45) / 90) * 90;
  if (angle == 360) angle = 0;
  const float theta = -static_cast<float>(angle) * 3.1415927f / 180.0f;
  const float s = std::sin(theta);
  const float k = std::cos(theta);
  // A rotation joined with a flip of y: at angle 0 this is (1, 0, 0, -1), so display y grows
  // downward.
  const float a = k, b = -s, c = -s, d = -k;
  const auto& crop = box.crop_box;
  // The four corners of the crop box, so that the translation depends only on where the rotated
  // box lands.
  const float xs[4] = {crop[0], crop[2], crop[0], crop[2]};
  const float ys[4] = {crop[1], crop[1], crop[3], crop[3]};
  float min_x = 0.0f, min_y = 0.0f;
  // Shifts by the smallest transformed corner so the box starts at the display origin. For crop [0
  // 0 612 792] at angle 0, the y values are 0, 0, -792 and -792, so f = 792, and the corner (0,
  // 792) maps to (0, 0).
  for (int i = 0; i < 4; ++i) {
    const float x = a * xs[i] + c * ys[i];
    const float y = b * xs[i] + d * ys[i];
    min_x = i == 0 ? x : std::min(min_x, x);
    min_y = i == 0 ? y : std::min(min_y, y);
  }
  return {a, b, c, d, -min_x, -min_y};
}

PelMatrix invert_matrix(const PelMatrix& m) {
  // A zero determinant returns the identity, so points pass through unmapped instead of dividing
  // by zero.
  const float det = m[0] * m[3] - m[1] * m[2];
  if (det == 0.0f) return {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  // The affine inverse. For {1, 0, 0, -1, 0, 792}, det = -1 and the result is the same matrix,
  // because that flip is its own inverse.
  return {m[3] / det,  -m[1] / det, -m[2] / det, m[0] / det,
          (m[2] * m[5] - m[3] * m[4]) / det, (m[1] * m[4] - m[0] * m[5]) / det};
}

std::vector<int32_t> linked_content_streams(const std::vector<int32_t>& old_streams,
                                            const ContentStreamNumbers& numbers) {
  // A page with no old streams gets only the new one, with no save or restore around it.
  if (old_streams.empty()) return {numbers.content};
  // With old {7, 9}, save 20, restore 21, close 0 and content 22, the result is {20, 7, 9, 21,
  // 22}.
  std::vector<int32_t> streams{numbers.save};
  streams.insert(streams.end(), old_streams.begin(), old_streams.end());
  if (numbers.close > 0) streams.push_back(numbers.close);
  streams.push_back(numbers.restore);
  streams.push_back(numbers.content);
  return streams;
}

std::string linked_contents_value(const std::vector<int32_t>& old_streams,
                                  const ContentStreamNumbers& numbers) {
  const std::vector<int32_t> streams = linked_content_streams(old_streams, numbers);
  // A single stream is written as a bare reference, not as a one-entry array.
  if (streams.size() == 1) return ref(streams.front());
  std::string value = "[";
  // value holds only "[" before the first entry, so a space goes before every later entry only:
  // "[20 0 R 7 0 R 9 0 R 21 0 R 22 0 R]".
  for (const int32_t number : streams) value += (value.size() > 1 ? " " : "") + ref(number);
  return value + "]";
}

std::string written_page_dict(std::string_view page_dict, std::string contents,
                              std::string resources) {
  std::vector<PelDictEntry> entries = read_clean_entries(page_dict);
  set_dict_entry(entries, "/Contents", std::move(contents));
  // Empty `resources` leaves the page's /Resources as read, which is the case once
  // resources_kept_in_place has written them in their own object.
  if (!resources.empty()) set_dict_entry(entries, "/Resources", std::move(resources));
  return write_dict_entries(entries);
}

namespace {

// The font dictionary with the entries `font_entries` set in it.
std::string fonts_with_entries(std::string_view font_dict, std::string_view font_entries) {
  std::vector<PelDictEntry> fonts = read_clean_entries(font_dict);
  // Wraps `font_entries` in << >> so the same reader parses it, and each of its keys is then set
  // in the font dictionary.
  for (PelDictEntry& font : read_clean_entries("<< " + std::string(font_entries) + " >>")) {
    set_dict_entry(fonts, font.key, std::move(font.value));
  }
  return write_dict_entries(fonts);
}

// Writes the object `number` anew with `dict_text`, unless it cannot be written so (missing, a
// stream, one of `taken`) or another page of the call had it written differently.
bool write_in_place(PelPdfDocument& document, int32_t number, std::string_view dict_text,
                    std::initializer_list<std::string_view> taken,
                    std::map<int32_t, std::string>& replaced_objects) {
  // A non-positive number names no object.
  if (number <= 0) return false;
  const PelPdfObject object = document.load_object(number);
  // A loaded object carrying another number means the load failed, and a stream cannot be
  // rewritten as a bare dictionary.
  if (object.number != number || object.has_stream || object.dict_text.empty()) return false;
  // Refuses an object whose text equals one the caller writes elsewhere, such as a page that names
  // its own dictionary.
  for (const std::string_view other : taken) {
    if (object.dict_text == other) return false;
  }
  const std::string text = object_text(object, dict_text);
  // Succeeds when this page is the first to write the object or writes the same text as the
  // earlier page.
  const auto [written, added] = replaced_objects.try_emplace(number, text);
  return added || written->second == text;
}

}  // namespace

std::string resources_with_fonts(PelPdfDocument& document, int32_t page_index,
                                 std::string_view font_entries) {
  const std::string resources = page_resources_text(document, page_index);
  std::vector<PelDictEntry> entries = read_clean_entries(resources);
  set_dict_entry(entries, "/Font",
                 fonts_with_entries(dict_of_key(document, resources, "/Font", false), font_entries));
  return write_dict_entries(entries);
}

std::string resources_kept_in_place(PelPdfDocument& document, std::string_view page_dict,
                                    std::string_view font_entries, std::string resources,
                                    std::map<int32_t, std::string>& replaced_objects) {
  // Nothing to place, so the empty value passes through.
  if (resources.empty()) return resources;
  const int32_t resources_number = reference_of_key(page_dict, "/Resources");
  std::string own;  // the page's own resources dictionary
  if (resources_number > 0) {
    own = document.load_object(resources_number).dict_text;
  } else if (!dict_value_of_key(page_dict, "/Resources", own)) {
    return resources;
  }
  const int32_t font_number = reference_of_key(own, "/Font");
  // A /Font that points back at the resources object itself is left to the whole-object write
  // below.
  if (font_number > 0 && font_number != resources_number) {
    const std::string fonts = fonts_with_entries(document.load_object(font_number).dict_text,
                                                 font_entries);
    // Empty tells the caller to keep the page's /Resources entry as read.
    if (write_in_place(document, font_number, fonts, {page_dict, own}, replaced_objects)) return {};
  }
  // Inline resources have no number, so this fails for them and `resources` is returned.
  if (write_in_place(document, resources_number, resources, {page_dict}, replaced_objects)) {
    return {};
  }
  return resources;
}

std::string resources_kept_in_place(PelPdfDocument& document, std::string_view page_dict,
                                    std::string resources,
                                    std::map<int32_t, std::string>& replaced_objects) {
  if (resources.empty()) return resources;
  const int32_t number = reference_of_key(page_dict, "/Resources");
  if (number <= 0) return resources;
  const PelPdfObject object = document.load_object(number);
  // A page that names itself as its resources is written whole below, not twice.
  if (object.number != number || object.has_stream || object.dict_text.empty() ||
      object.dict_text == page_dict) {
    return resources;
  }
  std::string text = object_text(object, resources);
  const auto [written, added] = replaced_objects.try_emplace(number, text);
  // Another page already wrote this object differently, so this page carries its resources itself.
  if (!added && written->second != text) return resources;
  return {};
}

PelPdfObject writable_page_object(PelPdfDocument& document, const PelFallbackPageTree& tree,
                                  int32_t index) {
  // An object with empty dict_text tells callers there is nowhere to write.
  if (index < 0) return {};
  if (document.pages_recovered) {
    return recovered_page_object(document, tree, static_cast<size_t>(index));
  }
  if (!document.page_objects.empty()) {
    // An index past the page list likewise gives an empty object.
    if (static_cast<size_t>(index) >= document.page_objects.size()) return {};
    return document.load_object(document.page_objects[static_cast<size_t>(index)]);
  }
  return fallback_page_object(document, tree, static_cast<size_t>(index),
                              collect_page_box(document, index).media_box);
}

bool add_fallback_pages(PelPdfDocument& document, const PelFallbackPageTree& tree,
                        std::map<int32_t, std::string>& replaced_objects) {
  // No fallback page tree node, so there is nothing to add and nothing has failed.
  if (tree.pages_node <= 0) return true;
  std::vector<PelPdfObject> pages;
  for (size_t i = 0; i < tree.page_objects.size(); ++i) {
    pages.push_back(writable_page_object(document, tree, static_cast<int32_t>(i)));
  }
  return add_fallback_page_tree(document, tree, pages, replaced_objects);
}

int32_t take_new_object_numbers(PelPdfDocument& document, int64_t count) {
  const int32_t first = document.new_object_numbers(count);
  // A negative first number means the range ran out, and the update is abandoned by throwing.
  if (first < 0) throw std::overflow_error(kNoObjectNumbersLeft);
  return first;
}

std::string bracket_stream_object(int32_t number, char op) {
  // The data is "\nQ\n" for a restore, so its /Length is 3.
  return plain_stream_object(number, "\n" + std::string(1, op) + "\n");
}

std::string plain_stream_object(int32_t number, std::string_view data) {
  // /Length counts only `data`; the newline before "endstream" is not part of it.
  return std::to_string(number) + " 0 obj\n<< /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + std::string(data) + "\nendstream\nendobj\n";
}

void add_content_with_true_lengths(PelPdfDocument& document,
                                   const std::map<int32_t, std::vector<int32_t>>& streams_by_page,
                                   std::map<int32_t, std::string>& replaced_objects) {
  for (const auto& [page, streams] : streams_by_page) {
    for (const int32_t number : streams) {
      // A stream already rewritten in this update keeps that text.
      if (replaced_objects.count(number) > 0) continue;
      const PelPdfObject object = document.load_object(number);
      if (!object.has_stream) continue;
      // A missing /Length reads as -1, which no size equals, so such a stream is always copied.
      const double stated = number_of_key(document, object.dict_text, "/Length", -1.0);
      if (stated == static_cast<double>(object.stream.size())) continue;
      // Keeps the object's number and generation, so the copy supersedes the old object; only
      // /Length changes.
      std::string text = std::to_string(object.number) + " " +
                         std::to_string(object.generation) + " obj\n" +
                         with_length(object.dict_text, object.stream.size()) + "\nstream\n";
      // The stream bytes are copied as read, still encoded with whatever filters the dictionary
      // names.
      text.append(reinterpret_cast<const char*>(object.stream.data()), object.stream.size());
      text += "\nendstream\nendobj\n";
      replaced_objects[number] = std::move(text);
    }
  }
}

std::string object_text(const PelPdfObject& object, std::string_view dict_text) {
  // The number and generation are kept, so the new text replaces the object in the update.
  return std::to_string(object.number) + " " + std::to_string(object.generation) + " obj\n" +
         std::string(dict_text) + "\nendobj\n";
}

}  // namespace PelExtract
