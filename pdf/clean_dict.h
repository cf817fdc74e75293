// Dictionaries written anew from the entries this module reads, so that every reader of the
// written file sees the same values: one entry per key (the last, as the key lookups and every
// other reader take it), values that parse, nested dictionaries cleaned the same way, comments
// and stray bytes left out.
// Writers use it for every dictionary they rewrite rather than editing the old text in place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelDictEntry {
  std::string key;    // the name as written, with its slash
  std::string value;  // the value's text, cleaned
};

// Entries of the first dictionary of the text, in their order. Empty when the text does not
// start with a dictionary.
std::vector<PelDictEntry> read_clean_entries(std::string_view dict_text);
// A value cleaned as the entries' values are (a nested dictionary rewritten, comments dropped,
// array elements that do not parse left out); empty when the text does not start with a value
// that parses.
std::string clean_value_text(std::string_view value_text);
// "<< /Key value ... >>".
std::string write_dict_entries(const std::vector<PelDictEntry>& entries);
// write_dict_entries(read_clean_entries(dict_text)).
std::string clean_dict_text(std::string_view dict_text);

// The entry whose key spells `key` ("/Contents"; "#xx" escapes decoded), or null.
const PelDictEntry* find_dict_entry(const std::vector<PelDictEntry>& entries,
                                    std::string_view key);
// Replaces that entry's value, or appends the entry.
void set_dict_entry(std::vector<PelDictEntry>& entries, std::string_view key, std::string value);
void remove_dict_entry(std::vector<PelDictEntry>& entries, std::string_view key);

}  // namespace PelExtract
