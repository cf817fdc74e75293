// Readers of a CIDFont's /W (horizontal widths) and /W2 (vertical metrics) arrays.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace PelExtract {

// Adds the widths of a /W array (brackets included), in em, to `widths` (code -> width); later
// entries replace earlier ones. Codes outside 0..kMaxCidCode are dropped.
void parse_cid_widths(std::string_view array_text, std::unordered_map<int32_t, float>& widths);

}  // namespace PelExtract
