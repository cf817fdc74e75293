#pragma once
// Font matching: the slot of the insertion font set that draws a cluster of code points.

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "insert_text/font_set.h"
#include "insert_text/insertion_requests.h"

namespace PelExtract {

// Returns the slot for a cluster, or null.
using FontSlotResolver = std::function<FontSlot*(const std::vector<uint32_t>& cluster)>;

struct FontSetView {
  FontCoverageBuckets& coverage_buckets;
  FontSlotBuckets& slot_buckets;
};

// Whether `c` is drawn as one unit with the character before it: a combining mark, a joiner or
// the character after a zero-width joiner, an emoji modifier.
bool continues_grapheme(uint32_t previous, uint32_t c);
// The length of the first such unit of `code_points` (0 for none), at most `limit` code points.
size_t first_grapheme_length(std::span<const uint32_t> code_points, size_t limit);

// Subset tag and one style suffix dropped, then only lower-cased ASCII letters and digits kept.
std::string normalize_font_name(std::string_view name);

// The slot for the cluster's first character (with the marks and joined characters after it): a
// text is drawn piece by piece, so a longer cluster stands for its first character. In order: a
// font of the family asked that has it (built-in fonts included), a font of the caller's folder
// that has it, a built-in font that has it, each in the style asked first and in bucket order;
// then the fonts that have part of it.
FontSlot* resolve_font_slot(const FontSetView& view, const TextInsertItem& item,
                            const std::vector<uint32_t>& cluster);
FontSlot* find_covering_slot_in_bucket(const FontSetView& view, bool bold, bool italic,
                                       const std::vector<uint32_t>& cluster);

FontSlotResolver plain_slot_resolver(const FontSetView& view, const TextInsertItem& item);
// Also marks the slot used, records the cluster's code points in it and adds it to `used_slots`.
FontSlotResolver recording_slot_resolver(const FontSetView& view, const TextInsertItem& item,
                                         std::set<FontSlot*>& used_slots);

}  // namespace PelExtract
