// Reading PDF values from dictionary text without building a tree: a value is found by its key
// and parsed where it stands. Keys are given with their slash ("/Length").
//
// Key rule: the key must be a whole key of the text's top level, i.e. a name in key position of
// the first dictionary of the text (or of a bare "/Key value ..." list when the text starts with
// no dictionary). Names inside nested dictionaries, arrays, strings and comments, names in value
// position and longer names that merely start with the key do not match. A key written twice
// takes its last value, as every other reader takes it. After the key, text whitespace is skipped
// and the value is read by the operation's own parser; a value of another kind fails the lookup.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

// a b c d e f; a point (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
using PelMatrix = std::array<float, 6>;
// Four numbers in array order (x0 y0 x1 y1 for a rectangle), not normalised.
using PelBox = std::array<float, 4>;

// Position just after the key's name, or npos when the text has no such top-level key.
size_t key_value_position(std::string_view text, std::string_view key);

// The number readers give the default for a value that is a reference ("7 0 R" is not the number
// 7): number_of_key (pdf/indirect_lookups.h) reads the number the object holds.
double number_value_of_key(std::string_view text, std::string_view key, double default_value);
int32_t int_value_of_key(std::string_view text, std::string_view key, int32_t default_value);
// As int_value_of_key for byte offsets and sizes, which may exceed 32 bits.
int64_t int64_value_of_key(std::string_view text, std::string_view key, int64_t default_value);
// Object number of an "N G R" value, -1 when there is none.
int32_t reference_of_key(std::string_view text, std::string_view key);
// A name value without its slash, its "#xx" escapes decoded; empty when the value is not a name.
std::string name_value_of_key(std::string_view text, std::string_view key);
// A name, or the decoded bytes of a literal or hexadecimal string.
std::string string_value_of_key(std::string_view text, std::string_view key);
// Text strictly between the brackets of an inline array value.
bool array_contents_of_key(std::string_view text, std::string_view key, std::string& contents);
// Integers of an inline array value (nested brackets are not counted; strings are skipped).
std::vector<int32_t> int_array_of_key(std::string_view text, std::string_view key);
// An inline dictionary value with its delimiters.
bool dict_value_of_key(std::string_view text, std::string_view key, std::string& dict_text);

// The counting scanners below step over literal strings, hexadecimal strings and comments whole,
// so "(a]b)" or "(>>)" closes nothing; only text whose strings never close is counted byte by
// byte.
//
// One past the ">>" that closes the "<<" at `start` by delimiter count, or npos when unbalanced.
size_t delimiter_count_end(std::string_view text, size_t start);
// The "]" matching the "[" at `start` by bracket count, or npos.
size_t bracket_count_close(std::string_view text, size_t start);
// Whether arrays and dictionaries in the text nest deeper than `depth` levels (strings and
// comments stepped over): past kMaxValueNestingDepth the value readers give up on a value.
bool nests_deeper_than(std::string_view text, int depth);
// The first "<<" of the text and its matching ">>" by delimiter count; empty when unbalanced.
std::string first_dict_text(std::string_view text);
// The dictionary that starts at `position`; `end` is left just after its ">>".
bool dict_text_at(std::string_view text, size_t position, std::string& dict_text, size_t& end);
// Position of the ">>" closing the first dictionary at or after `position`, -1 when there is
// none.
int64_t find_dict_end(std::string_view text, size_t position);
// The array starting at `position` (npos is refused), brackets included.
bool balanced_array_at(std::string_view text, size_t position, std::string& array_text);

// Top-level entries: key without slash ("#xx" escapes decoded) to the trimmed value text; a
// repeated key keeps its last value.
std::map<std::string, std::string> parse_dict_entries(std::string_view dict_text);
// Every name followed by "N G R", anywhere in the text outside strings and comments, by its
// decoded bytes; a later entry overwrites an earlier one.
std::map<std::string, int32_t> parse_name_reference_map(std::string_view text);
// Top-level elements of an array text, each trimmed ("1 0 R" is one element).
std::vector<std::string> split_array_elements(std::string_view array_text);
std::vector<float> parse_number_array(std::string_view array_text);
std::vector<int32_t> parse_int_array(std::string_view array_text);
// Appends the N of every "N G R" between the first "[" and its matching "]".
void parse_reference_array(std::string_view text, std::vector<int32_t>& numbers);
// Six (four) numbers between the first "[" and the last "]"; output untouched on false.
bool parse_matrix_array(std::string_view text, PelMatrix& matrix);
bool parse_rect_array(std::string_view text, PelBox& box);
bool parse_box_array(std::string_view text, PelBox& box);
// m × n: m applied first, then n. Inline: every shown glyph takes one.
inline PelMatrix concat_matrix(const PelMatrix& m, const PelMatrix& n) {
  return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
          m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
          m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

}  // namespace PelExtract
