/*
 * Finds resources dictionaries as text and reads the streams they name. A key's reference is
 * followed to the object's dictionary, or else the value is read inline. A page's /Parent chain is
 * climbed until some object carries /Resources. A stream is decoded through its filters, and its
 * stored bytes are kept when decoding yields nothing.
 */
#include "extract/page_resources.h"

#include <set>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"

namespace PelExtract {

std::string dict_of_key(PelPdfDocument& document, std::string_view text, std::string_view key,
                        bool body_fallback) {
  std::string dict;
  // A reference is tried first. The inline value is read only when there is no positive reference
  // number or the referenced object gives no dictionary text.
  if (int32_t number = reference_of_key(text, key); number > 0) {
    const std::shared_ptr<const PelPdfObject> object = document.load_object_view(number);
    dict = object->dict_text;
    // This is only for callers that ask for it: an object with no dictionary text can still hold a
    // dictionary in its body.
    if (dict.empty() && body_fallback) dict = first_dict_text(object->body_text);
  }
  // This writes into dict only when it finds an inline dictionary; with neither a reference nor an
  // inline value, the result stays empty.
  if (dict.empty()) dict_value_of_key(text, key, dict);
  return dict;
}

std::string get_resources_text(PelPdfDocument& document, std::string_view dict_text,
                               std::string_view fallback) {
  std::string resources = dict_of_key(document, dict_text, "/Resources", false);
  return resources.empty() ? std::string(fallback) : resources;
}

std::string page_resources_text(PelPdfDocument& document, int32_t page_index) {
  if (page_index < 0 || size_t(page_index) >= document.page_objects.size()) return {};
  // This guards against a /Parent cycle: a chain A → B → A stops when A comes up a second time,
  // and the function returns empty.
  std::set<int32_t> visited;
  int32_t current = document.page_objects[size_t(page_index)];
  while (current > 0 && visited.insert(current).second) {
    const std::shared_ptr<const PelPdfObject> object = document.load_object_view(current);
    std::string resources = dict_of_key(document, object->dict_text, "/Resources", false);
    if (!resources.empty()) return resources;
    // A non-positive number ends the walk, so a page without /Resources anywhere up its chain
    // gives empty.
    current = reference_of_key(object->dict_text, "/Parent");
  }
  return {};
}

std::vector<uint8_t> decoded_or_stored(PelPdfDocument& document, const PelPdfObject& object,
                                       std::string_view dict_text) {
  std::vector<uint8_t> decoded = decode_stream(object.stream, dict_text, &document);
  // The stored bytes are returned whenever decoding yields nothing, even when the decoded stream
  // is truly empty.
  return decoded.empty() ? object.stream : decoded;
}

}  // namespace PelExtract
