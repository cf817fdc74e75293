#include "extract/annotation_appearances.h"

#include <string>

#include "extract/page_resources.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"

namespace PelExtract {

namespace {

// The annotation references of the page's /Annots, written inline or as an array object.
std::vector<int32_t> annotation_objects(PelPdfDocument& document, const std::string& page) {
  std::vector<int32_t> numbers;
  std::string contents;
  if (array_contents_of_key(page, "/Annots", contents)) {
    parse_reference_array("[" + contents + "]", numbers);
    return numbers;
  }
  const int32_t array = reference_of_key(page, "/Annots");
  if (array <= 0) return numbers;
  const std::string body = document.load_object(array).body_text;
  std::string text;
  const size_t open = body.find('[');
  if (open != std::string::npos && balanced_array_at(body, open, text))
    parse_reference_array(text, numbers);
  return numbers;
}

}  // namespace

std::vector<int32_t> appearance_streams(PelPdfDocument& document, int32_t page_object) {
  std::vector<int32_t> streams;
  if (page_object <= 0) return streams;
  const std::string page = document.load_object(page_object).dict_text;
  for (const int32_t annotation : annotation_objects(document, page)) {
    if (annotation <= 0) continue;
    const std::string dict = document.load_object(annotation).dict_text;
    const std::string appearances = dict_of_key(document, dict, "/AP", false);
    if (appearances.empty()) continue;
    int32_t normal = reference_of_key(appearances, "/N");
    if (normal <= 0 || !document.load_object(normal).has_stream) {
      // A dictionary of appearance states: the annotation's /AS picks one.
      const std::string state = name_value_of_key(dict, "/AS");
      const std::string states = dict_of_key(document, appearances, "/N", false);
      normal = state.empty() ? -1 : reference_of_key(states, "/" + state);
    }
    if (normal > 0) streams.push_back(normal);
  }
  return streams;
}

}  // namespace PelExtract
