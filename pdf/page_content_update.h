// Incremental updates of page contents: each page gets a new content stream and a rewritten
// dictionary naming it; rewritten stream objects (form XObjects) keep their numbers. The writers
// are members of PelPdfDocument (pdf/document.h); these are the dictionary edits they make.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

// The dictionary with its own top-level /Contents value replaced by `value`; the entry is
// inserted when the dictionary has no usable one.
std::string replace_contents_entry(std::string_view dict_text, std::string_view value);
// The dictionary with " /Contents <value> " inserted in front of its last ">>".
std::string insert_contents_entry(std::string_view dict_text, std::string_view value);
// Removes the dictionary's own top-level `key` entry, key and value, in place.
void erase_dict_entry(std::string& text, std::string_view key);

}  // namespace PelExtract
