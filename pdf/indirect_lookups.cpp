/*
 * Reads dictionary values given either inline or through an indirect reference, loading the
 * referenced object from the document. Each lookup starts at value_position. Array lookups take
 * either the inline array or the loaded object's text through array_object_text. Number lookups
 * pass a reference through referenced_number_text.
 */
#include "pdf/indirect_lookups.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// Where the key's value starts, past whitespace and comments; npos when the key is absent. Callers
// test for the text's end themselves.
size_t value_position(std::string_view text, std::string_view key) {
  size_t p = key_value_position(text, key);
  if (p == std::string_view::npos) return p;
  return skip_space_and_comments(text, p, text.size());
}

}  // namespace

std::vector<int32_t> references_of_key(PelPdfDocument& document, std::string_view dict_text,
                                       std::string_view key, bool keep) {
  std::vector<int32_t> numbers;
  const size_t p = value_position(dict_text, key);
  if (p == std::string_view::npos) return numbers;
  // An inline array is read as it stands, and no object is loaded.
  if (p < dict_text.size() && dict_text[p] == '[') {
    parse_reference_array(dict_text.substr(p), numbers);
    return numbers;
  }
  const int32_t n = reference_of_key(dict_text, key);
  if (n < 1) return numbers;
  const std::shared_ptr<const PelPdfObject> held = document.load_object_view(n, keep);
  // Only an array object lists references: the arrays inside a dictionary or a stream's
  // dictionary (a /DecodeParms [5 0 R]) are values of their own keys.
  parse_reference_array(array_object_text(*held), numbers);
  // A referenced object that lists no reference stands for itself. That covers a stream, a
  // dictionary, or an array without references.
  if (numbers.empty()) numbers.push_back(n);
  return numbers;
}

std::string_view array_object_text(const PelPdfObject& object) {
  const std::string_view body = object.body_text;
  const size_t start = skip_space_and_comments(body, 0, body.size());
  if (start >= body.size() || body[start] != '[') return {};
  return body.substr(start);
}

bool array_value_of_key(PelPdfDocument& document, std::string_view dict_text,
                        std::string_view key, std::string& array_text) {
  const size_t p = value_position(dict_text, key);
  if (p == std::string_view::npos || p >= dict_text.size()) return false;
  if (dict_text[p] == '[') return balanced_array_at(dict_text, p, array_text);
  int32_t number = 0;
  int32_t generation = 0;
  // A value that is neither an array nor a reference, such as a name or a number, gives false.
  if (!parse_reference(dict_text.substr(p), &number, &generation)) return false;
  const std::shared_ptr<const PelPdfObject> object = document.load_object_view(number);
  const std::string_view text = array_object_text(*object);
  return !text.empty() && balanced_array_at(text, 0, array_text);
}

std::string referenced_number_text(PelPdfDocument& document, int32_t number) {
  if (number < 1) return {};
  const std::shared_ptr<const PelPdfObject> object = document.load_object_view(number);
  // A stream or a dictionary is never taken for a number, whatever its body begins with.
  if (object->has_stream || !object->dict_text.empty()) return {};
  std::string text = trim_whitespace(object->body_text);
  float ignored = 0;
  // The parse only checks the text and its value is discarded. The trimmed text itself is
  // returned, for the caller to parse as it needs.
  if (!parse_number_text(text, &ignored)) return {};
  return text;
}

double number_of_key(PelPdfDocument& document, std::string_view dict_text, std::string_view key,
                     double default_value) {
  const size_t p = value_position(dict_text, key);
  if (p == std::string_view::npos || p >= dict_text.size()) return default_value;
  int32_t number = 0;
  int32_t generation = 0;
  // Declared outside the branch because text points into it after the branch ends.
  std::string referenced;
  std::string_view text = dict_text.substr(p);
  if (parse_reference(text, &number, &generation)) {
    referenced = referenced_number_text(document, number);
    // A reference to anything but a number leaves text empty, so parse_real consumes nothing and
    // the default is returned.
    text = referenced;
  }
  size_t used = 0;
  const double value = parse_real(text, &used);
  return used == 0 ? default_value : value;
}

std::string with_numbers_resolved(PelPdfDocument& document, std::string_view array_text) {
  // Most arrays hold no reference at all: no "R", nothing to look up.
  if (array_text.find('R') == std::string_view::npos) return std::string(array_text);
  std::string out;
  out.reserve(array_text.size());
  const size_t n = array_text.size();
  size_t p = 0;
  while (p < n) {
    const char c = array_text[p];
    size_t next = p + 1;
    // A literal or hex string is copied whole, so digits or an R inside it are never taken for a
    // reference. A string that does not close sends the rest of the text through unchanged. '<<'
    // is copied a character at a time.
    if (c == '(' || (c == '<' && !(p + 1 < n && array_text[p + 1] == '<'))) {
      size_t q = p;
      next = skip_value_at(array_text, q, n) ? q : n;
    } else if (c == '%') {
      while (next < n && array_text[next] != '\n' && array_text[next] != '\r') ++next;
    } else if (c >= '0' && c <= '9' &&
               (p == 0 || is_text_whitespace(static_cast<uint8_t>(array_text[p - 1])) ||
                is_pdf_delimiter(static_cast<uint8_t>(array_text[p - 1])))) {
      // Only a digit that starts a token is tried as "N G R". For example, [506 19 0 R 306], with
      // object 19 holding 7, becomes [506 7 306].
      size_t q = p;
      int32_t number = 0;
      int32_t generation = 0;
      if (parse_reference_at(array_text, q, &number, &generation)) {
        const std::string value = referenced_number_text(document, number);
        // A reference to something other than a number is copied unchanged, through its R.
        if (!value.empty()) {
          out += value;
          p = q;
          continue;
        }
        next = q;
      } else {
        while (next < n && array_text[next] >= '0' && array_text[next] <= '9') ++next;
      }
    }
    out.append(array_text.substr(p, next - p));
    p = next;
  }
  return out;
}

bool number_array_value_of_key(PelPdfDocument& document, std::string_view dict_text,
                               std::string_view key, std::string& array_text) {
  std::string found;
  if (!array_value_of_key(document, dict_text, key, found)) return false;
  // array_text is written only when an array was found.
  array_text = with_numbers_resolved(document, found);
  return true;
}

}  // namespace PelExtract
