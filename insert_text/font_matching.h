#pragma once
// Font matching: the slot of the insertion font set that draws a cluster of code points.

#include <cstdint>
#include <functional>
#include <set>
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

// Subset tag and one style suffix dropped, then only lower-cased ASCII letters and digits kept.
std::string normalize_font_name(std::string_view name);

FontSlot* resolve_font_slot(const FontSetView& view, const TextInsertItem& item,
                            const std::vector<uint32_t>& cluster);
FontSlot* find_covering_slot_in_bucket(const FontSetView& view, bool bold, bool italic,
                                       const std::vector<uint32_t>& cluster);

FontSlotResolver plain_slot_resolver(const FontSetView& view, const TextInsertItem& item);
// Also marks the slot used, records the cluster's code points in it and adds it to `used_slots`.
FontSlotResolver recording_slot_resolver(const FontSetView& view, const TextInsertItem& item,
                                         std::set<FontSlot*>& used_slots);

}  // namespace PelExtract
