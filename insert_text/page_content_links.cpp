#include "insert_text/page_content_links.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pdf/document.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string ref(int32_t number) { return std::to_string(number) + " 0 R "; }

// Adds the save reference after `open` (a "[") and the restore and new references before the
// first "]" after it; false without a "]".
bool extend_array(std::string& text, size_t open, const ContentStreamNumbers& numbers) {
  const size_t close = text.find(']', open);
  if (close == std::string::npos) return false;
  text.insert(close, " " + ref(numbers.restore) + ref(numbers.content));
  text.insert(open + 1, " " + ref(numbers.save));
  return true;
}

// End of a direct scalar value (null, a number, a name) that stands where a reference belongs.
size_t scalar_value_end(const std::string& text, size_t start) {
  size_t end = start;
  if (end < text.size() && text[end] == '/') ++end;
  while (end < text.size() && !is_blank(text[end]) && text[end] != '/' && text[end] != '>' &&
         text[end] != '[' && text[end] != '<' && text[end] != '(') {
    ++end;
  }
  return end;
}

}  // namespace

PelMatrix box_display_matrix(const PelPageBox& box) {
  int64_t r = box.rotate;
  r = r >= 0 ? r % 360 : 360 - ((-r) % 360);
  if (r == 360) r = 0;
  int64_t angle = ((r + 45) / 90) * 90;
  if (angle == 360) angle = 0;
  const float theta = -static_cast<float>(angle) * 3.1415927f / 180.0f;
  const float s = std::sin(theta);
  const float k = std::cos(theta);
  const float a = k, b = -s, c = -s, d = -k;
  const auto& crop = box.crop_box;
  const float xs[4] = {crop[0], crop[2], crop[0], crop[2]};
  const float ys[4] = {crop[1], crop[1], crop[3], crop[3]};
  float min_x = 0.0f, min_y = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float x = a * xs[i] + c * ys[i];
    const float y = b * xs[i] + d * ys[i];
    min_x = i == 0 ? x : std::min(min_x, x);
    min_y = i == 0 ? y : std::min(min_y, y);
  }
  return {a, b, c, d, -min_x, -min_y};
}

PelMatrix invert_matrix(const PelMatrix& m) {
  const float det = m[0] * m[3] - m[1] * m[2];
  if (det == 0.0f) return {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  return {m[3] / det,  -m[1] / det, -m[2] / det, m[0] / det,
          (m[2] * m[5] - m[3] * m[4]) / det, (m[1] * m[4] - m[0] * m[5]) / det};
}

void link_page_content(std::string& page_dict, const ContentStreamNumbers& numbers,
                       const ObjectLoader& load, const std::set<int32_t>& rewritten_arrays,
                       std::string& array_object_text, int32_t& array_object_number) {
  array_object_text.clear();
  array_object_number = 0;
  // Only the page's own key counts: an inline annotation in /Annots has a /Contents of its own.
  const size_t key_end = key_value_position(page_dict, "/Contents");
  if (key_end == std::string::npos) {
    const size_t last = page_dict.rfind(">>");
    if (last != std::string::npos) page_dict.insert(last, " /Contents " + ref(numbers.content));
    return;
  }
  const size_t value = skip_space_and_comments(page_dict, key_end, page_dict.size());
  if (value >= page_dict.size()) return;
  if (page_dict[value] == '[') {
    extend_array(page_dict, value, numbers);
    return;
  }
  int32_t number = 0;
  int32_t generation = 0;
  // The reference may be written across lines ("5\n0\nR"): its end is where the "R" is.
  size_t r_end = value;
  if (!parse_reference_at(page_dict, r_end, &number, &generation)) {
    // Not a reference (null, a stray number): the new stream takes the value's place.
    page_dict.replace(value, scalar_value_end(page_dict, value) - value, ref(numbers.content));
    return;
  }
  const PelPdfObject target = load(number);
  size_t body = 0;
  while (body < target.body_text.size() && is_blank(target.body_text[body])) ++body;
  if (!target.has_stream && body < target.body_text.size() && target.body_text[body] == '[') {
    std::string text = target.body_text;
    if (!extend_array(text, body, numbers)) return;
    if (rewritten_arrays.count(number)) {
      const size_t close = text.find(']', body);
      page_dict.replace(value, r_end - value, text.substr(body, close + 1 - body));
      return;
    }
    array_object_number = number;
    array_object_text = std::to_string(number) + " " + std::to_string(target.generation) +
                        " obj\n" + text + "\nendobj\n";
    return;
  }
  page_dict.insert(r_end, " " + ref(numbers.restore) + ref(numbers.content) + "]");
  page_dict.insert(value, "[ " + ref(numbers.save));
}

int32_t take_new_object_numbers(PelPdfDocument& document, int64_t count) {
  const int32_t first = document.new_object_numbers(count);
  if (first < 0) throw std::overflow_error(kNoObjectNumbersLeft);
  return first;
}

std::string bracket_stream_object(int32_t number, char op) {
  return std::to_string(number) + " 0 obj\n<< /Length 3 >>\nstream\n\n" + std::string(1, op) +
         "\n\nendstream\nendobj\n";
}

}  // namespace PelExtract
