// The Adobe Glyph List and the resolution of glyph names to code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelGlyphListPair {
  const char* name;
  std::uint32_t code_point;
};

extern const PelGlyphListPair kGlyphListPairs[];
extern const std::size_t kGlyphListPairCount;

// The code point the list gives a name, 0 when the list does not hold it. The pairs' names are
// distinct (in ascending byte order); they are found through an index of slots filled once
// without allocating, so the first pages of a whole-document read, on every worker at once,
// hardly wait for it.
std::uint32_t glyph_list_code_point(std::string_view name);

// The code point a glyph name stands for, 0 when unknown. The result is not checked for being a
// Unicode scalar value; map builders check it before storing.
std::int32_t glyph_name_to_unicode(std::string name);

// The characters a glyph name stands for, by the glyph list's naming rules: a suffix after the
// first "." is dropped ("a.sc" is "a"), a name of components joined by "_" stands for each
// component in turn ("f_f" is "ff", "T_h" is "Th", "uni0644_uni0627" lam alef). Components that
// resolve to nothing, or to no Unicode scalar value, are left out; empty when none is left.
std::vector<std::int32_t> glyph_name_to_unicode_sequence(std::string_view name);

}  // namespace PelExtract
