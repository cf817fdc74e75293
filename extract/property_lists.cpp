/*
 * Maps each /Properties name in a resource dictionary to its dictionary text, loading entries that
 * are references.
 */
#include "extract/property_lists.h"

#include "extract/page_resources.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

PelPropertyLists collect_property_lists(PelPdfDocument& document, std::string_view resources) {
  PelPropertyLists lists;
  // A resource dictionary with no /Properties key returns an empty map without any lookup.
  if (resources.empty() || key_value_position(resources, "/Properties") == std::string::npos)
    return lists;
  const std::string properties = dict_of_key(document, resources, "/Properties", false);
  if (properties.empty()) return lists;
  for (auto& [name, value] : parse_dict_entries(properties)) {
    std::string dict = value;
    if (int32_t number = 0; parse_reference_text(value, &number))
      dict = document.load_object_view(number)->dict_text;
    // Entries that do not resolve to a dictionary are dropped.
    if (dict.starts_with("<<")) lists.emplace(name, std::move(dict));
  }
  return lists;
}

}  // namespace PelExtract
