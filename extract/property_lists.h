#pragma once
// Property lists that marked content names instead of writing them inline (`/Span /P1 BDC`): the
// /Properties of the page's or form's resources, each entry's dictionary as text.

#include <string>
#include <string_view>
#include <unordered_map>

namespace PelExtract {

struct PelPdfDocument;

// Decoded name to the property list's dictionary text (a referenced one loaded).
using PelPropertyLists = std::unordered_map<std::string, std::string>;

PelPropertyLists collect_property_lists(PelPdfDocument& document, std::string_view resources);

}  // namespace PelExtract
