#include "pdf/indirect_lookups.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

size_t value_position(std::string_view text, std::string_view key) {
  size_t p = key_value_position(text, key);
  if (p == std::string_view::npos) return p;
  return skip_space_and_comments(text, p, text.size());
}

}  // namespace

std::vector<int32_t> references_of_key(PelPdfDocument& document, std::string_view dict_text,
                                       std::string_view key) {
  std::vector<int32_t> numbers;
  const size_t p = value_position(dict_text, key);
  if (p == std::string_view::npos) return numbers;
  if (p < dict_text.size() && dict_text[p] == '[') {
    parse_reference_array(dict_text.substr(p), numbers);
    return numbers;
  }
  const int32_t n = reference_of_key(dict_text, key);
  if (n < 1) return numbers;
  const std::shared_ptr<const PelPdfObject> held = document.load_object_view(n);
  const PelPdfObject& object = *held;
  if (!object.body_text.empty()) parse_reference_array(object.body_text, numbers);
  if (numbers.empty() && !object.dict_text.empty()) {
    parse_reference_array(object.dict_text, numbers);
  }
  if (numbers.empty()) numbers.push_back(n);
  return numbers;
}

bool array_value_of_key(PelPdfDocument& document, std::string_view dict_text,
                        std::string_view key, std::string& array_text) {
  const size_t p = value_position(dict_text, key);
  if (p == std::string_view::npos || p >= dict_text.size()) return false;
  if (dict_text[p] == '[') return balanced_array_at(dict_text, p, array_text);
  int32_t number = 0;
  int32_t generation = 0;
  if (!parse_reference(dict_text.substr(p), &number, &generation)) return false;
  const std::shared_ptr<const PelPdfObject> object = document.load_object_view(number);
  const std::string& text = !object->body_text.empty() ? object->body_text : object->dict_text;
  const size_t open = text.find('[');
  if (open == std::string::npos) return false;
  return balanced_array_at(text, open, array_text);
}

}  // namespace PelExtract
