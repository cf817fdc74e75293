#pragma once

// Colour spaces of page and form resources, parsed into definitions.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "extract/color_space.h"

namespace PelExtract {

struct PelPdfDocument;

// A /ColorSpace dictionary's entries: name without "/" to value text.
using ColorSpaceEntries = std::map<std::string, std::string>;

// The /ColorSpace entries of the resources that the page has or inherits; empty for an index
// outside the page list.
ColorSpaceMap collect_page_color_spaces(PelPdfDocument& document, int32_t page_index);

// Adds the /ColorSpace entries of a resources dictionary to `map`, replacing same names.
void collect_color_spaces_from_resources(PelPdfDocument& document, std::string_view resources,
                                         ColorSpaceMap& map);

// One colour-space value: a name, an array or an indirect reference. `entries` resolve names that
// are not family names; `document` and `entries` may be null.
PelColorSpaceDef parse_color_space(std::string_view value, PelPdfDocument* document,
                                   const ColorSpaceEntries* entries, int depth);

PelColorSpaceDef parse_indirect_color_space(int32_t number, PelPdfDocument* document,
                                            const ColorSpaceEntries* entries, int depth);

// The /WhitePoint of a Lab array's inline dictionary; false unless three numbers are there.
bool parse_white_point(std::string_view element, std::array<float, 3>& white_point);

}  // namespace PelExtract
