// Looking codes up in code-to-Unicode maps, for the CMap and font map tests.
#pragma once

#include <cstdint>
#include <vector>

#include "pdf_fonts/font_maps.h"

namespace PelFontTest {

using Values = std::vector<std::int32_t>;

// The code's Unicode values; empty when the map has none.
inline Values at(const PelExtract::CodeToUnicodeMap& map, std::int32_t code) {
    const auto hit = map.find(code);
    return hit == map.end() ? Values{} : hit->second;
}

}  // namespace PelFontTest
