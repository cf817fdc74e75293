/*
 * Collects, for one page object, the appearance form that each non-Widget annotation draws and the
 * /Rect it is drawn into. annotation_dicts reads the /Annots array and resolves each of its
 * elements to a dictionary. appearance_streams then reads /AP /N. When /N is a stream, that stream
 * is the appearance. When /N is a dictionary of states, it picks the state named by /AS, else the
 * one named by the field value that field_value finds up the /Parent chain, else Off.
 */
#include "extract/annotation_appearances.h"

#include <string>

#include "extract/page_resources.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"

namespace PelExtract {

namespace {

// The annotation dictionaries of the page's /Annots, each read through its reference.
std::vector<std::string> annotation_dicts(PelPdfDocument& document, const std::string& page) {
  std::vector<std::string> dicts;
  std::string array;
  if (!array_value_of_key(document, page, "/Annots", array)) return dicts;
  for (const std::string& element : split_array_elements(array)) {
    // Wrapping the element as the value of /A in a small dictionary lets one dict_of_key call
    // serve both a reference and an inline dictionary.
    const std::string dict = dict_of_key(document, "<< /A " + element + " >>", "/A", false);
    if (!dict.empty()) dicts.push_back(dict);
  }
  return dicts;
}

// The field value that picks the state of an annotation without /AS: its own /V, else the
// nearest parent's.
std::string field_value(PelPdfDocument& document, const std::string& annotation) {
  std::string dict = annotation;
  // The walk up /Parent is capped at kContentsArrayMaxDepth levels, so a cycle of parents cannot
  // loop forever.
  for (int32_t level = 0; level < kContentsArrayMaxDepth && !dict.empty(); ++level) {
    std::string value = name_value_of_key(dict, "/V");
    if (!value.empty()) return value;
    dict = dict_of_key(document, dict, "/Parent", false);
  }
  return {};
}

}  // namespace

std::vector<PelAnnotationAppearance> appearance_streams(PelPdfDocument& document,
                                                        int32_t page_object) {
  std::vector<PelAnnotationAppearance> streams;
  if (page_object <= 0) return streams;
  const std::string page = document.load_object(page_object).dict_text;
  for (const std::string& dict : annotation_dicts(document, page)) {
    if (name_value_of_key(dict, "/Subtype") == "Widget") continue;
    const std::string appearances = dict_of_key(document, dict, "/AP", false);
    if (appearances.empty()) continue;
    int32_t normal = reference_of_key(appearances, "/N");
    // /N is not a reference, or its object has no stream, so it is read as a dictionary of states
    // instead.
    if (normal <= 0 || !document.load_object(normal).has_stream) {
      // A dictionary of appearance states.
      const std::string states = dict_of_key(document, appearances, "/N", false);
      std::string state = name_value_of_key(dict, "/AS");
      if (state.empty()) {
        state = field_value(document, dict);
        // An empty /V, or one that names no entry of /N, falls back to Off. If Off has no entry
        // either, normal stays at zero or below and the annotation is skipped.
        if (state.empty() || reference_of_key(states, "/" + state) <= 0) state = "Off";
      }
      normal = reference_of_key(states, "/" + state);
    }
    if (normal <= 0) continue;
    PelAnnotationAppearance appearance;
    appearance.stream = normal;
    std::string rect;
    // When /Rect is missing or cannot be read, rect keeps its zero-initialised box.
    if (number_array_value_of_key(document, dict, "/Rect", rect)) parse_rect_array(rect, appearance.rect);
    streams.push_back(appearance);
  }
  return streams;
}

}  // namespace PelExtract
