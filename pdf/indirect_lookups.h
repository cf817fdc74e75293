// Key lookups that follow an indirect reference to the array it names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

// Object numbers listed by the key: an inline array of references, the array of a referenced
// object, or the single referenced object itself (a stream, say).
std::vector<int32_t> references_of_key(PelPdfDocument& document, std::string_view dict_text,
                                       std::string_view key);
// The array (brackets included) given inline or as the first array of a referenced object.
bool array_value_of_key(PelPdfDocument& document, std::string_view dict_text,
                        std::string_view key, std::string& array_text);

}  // namespace PelExtract
