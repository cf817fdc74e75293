#pragma once
// A copy of a property list whose marked content lost glyphs, without the text that stands for
// them. The lists it refers to that carry such text themselves (and those they refer to) are
// written into the copy inline, without it too, so that the copy reaches no original holding the
// removed text; a reference back to a list already being copied, a cycle, becomes null.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

// `object_number` is the list's own object, 0 for a list written inline; the objects the copy
// stands for (that one and those written into it) are added to `originals`. False, with `copy`
// unset, when the lists nest or number past the limits of one copy.
bool property_list_copy(PelPdfDocument& document, std::string_view dict, int32_t object_number,
                        std::string& copy, std::set<int32_t>& originals);

// Whether what the copies refer to still reaches one of the originals through other objects (a
// list refers to its resources dictionary, which names the original): the originals, text and
// all, would stay in the file. True also when the walk passes its limit, not knowing.
bool copies_reach_originals(PelPdfDocument& document, const std::vector<std::string>& copies,
                            const std::set<int32_t>& originals);

}  // namespace PelExtract
