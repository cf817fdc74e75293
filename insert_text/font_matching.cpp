/*
 * Chooses which loaded font slot draws a cluster of code points, given the family and style a text
 * item asks for. `resolve_font_slot` keeps only the cluster's first grapheme, then works down a
 * chain of tries. First comes a named slot that covers all of it, then the first covering slot per
 * tier (folder fonts before built-in ones when both are loaded), then the slot covering most code
 * points. After that it takes any name match, and last the first slot of any bucket. Slots and
 * their coverage copies are read through `FontSetView`, where a slot and its coverage share the
 * same [bold][italic][index] position. The two resolver factories wrap this for line layout, and
 * the recording one also writes usage state into the chosen slot.
 */
#include "insert_text/font_matching.h"

#include <array>
#include <span>
#include <utility>

#include "extract/unicode_properties.h"
#include "pdf/limits.h"

namespace PelExtract {
namespace {

// Pairs are [bold][italic]: regular, italic, bold, then bold italic.
constexpr std::array<std::pair<int, int>, 4> kBucketOrder = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
// Scores of the partial-coverage rule: every covered code point outweighs any name, an exact
// name any containing one, and a name any style.
constexpr int64_t kCoveredScore = 1000000;
// Worked numbers: a slot covering 2 code points scores at least 2000000, while one covering 1 with
// an exact name and both styles scores 1000000 + 10000 + 200 = 1010200.
constexpr int64_t kExactNameScore = 10000;
constexpr int64_t kContainedKeyScore = 5000;
// Given when the slot's own key, of at least 4 characters, lies inside the requested key.
constexpr int64_t kContainingKeyScore = 2500;
constexpr int64_t kStyleScore = 100;

// Only ASCII letters are folded, so other bytes must match exactly.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(tail[i]) != lower(suffix[i])) return false;
  }
  return true;
}

bool covers_code_point(const CodePointCoverage& coverage, uint32_t c) {
  return coverage.covers(c);
}

bool covers_cluster(const CodePointCoverage& coverage, std::span<const uint32_t> cluster) {
  for (uint32_t c : cluster) {
    if (!covers_code_point(coverage, c)) return false;
  }
  return true;
}

int64_t covered_count(const CodePointCoverage& coverage, const std::vector<uint32_t>& cluster) {
  int64_t count = 0;
  for (uint32_t c : cluster) count += covers_code_point(coverage, c) ? 1 : 0;
  return count;
}

// Example: key "dejavusans" matches slot "dejavusansmono" (key inside name) and slot "dejavu"
// (name inside key). A slot key shorter than 4 characters can match only by containing the key,
// and an empty key never matches.
bool name_matches(const std::string& name_key, const std::string& key) {
  if (key.empty()) return false;
  return name_key.find(key) != std::string::npos ||
         (name_key.size() >= 4 && key.find(name_key) != std::string::npos);
}

// Follows the same two tests as name_matches, so it gives 0 exactly where that returns false;
// "arial" scores 10000 against "arial" and 5000 against "arialnarrow".
int64_t name_score(const std::string& name_key, const std::string& key) {
  if (key.empty()) return 0;
  if (name_key == key) return kExactNameScore;
  if (name_key.find(key) != std::string::npos) return kContainedKeyScore;
  if (name_key.size() >= 4 && key.find(name_key) != std::string::npos) return kContainingKeyScore;
  return 0;
}

// The requested bucket first, then the others in the fixed order.
std::array<std::pair<int, int>, 4> search_order(bool bold, bool italic) {
  std::array<std::pair<int, int>, 4> order{};
  // Example: bold only gives {1,0}, then {0,0}, {0,1}, {1,1}.
  order[0] = {bold ? 1 : 0, italic ? 1 : 0};
  size_t next = 1;
  for (const auto& bucket : kBucketOrder) {
    if (bucket != order[0]) order[next++] = bucket;
  }
  return order;
}

// The slot's coverage copy, or null when the view's buckets disagree in length.
const CodePointCoverage* coverage_of(const FontSetView& view, int b, int i, size_t k) {
  const auto& bucket = view.coverage_buckets[b][i];
  return k < bucket.size() ? &bucket[k] : nullptr;
}

enum class FontTier { any, folder, builtin };

// `folder` accepts only non-built-in slots, `builtin` only built-in ones, `any` every slot.
bool in_tier(const FontSlot& slot, FontTier tier) {
  return tier == FontTier::any || slot.builtin == (tier == FontTier::builtin);
}

// Whether the set holds fonts of the caller's folder beside built-in ones.
bool has_both_tiers(const FontSetView& view) {
  bool folder = false;
  bool builtin = false;
  for (const auto& row : view.slot_buckets) {
    for (const auto& bucket : row) {
      // The conditional picks which flag to set, so one pass over every bucket answers both
      // questions.
      for (const FontSlot& slot : bucket) (slot.builtin ? builtin : folder) = true;
    }
  }
  return folder && builtin;
}

// 100 for each axis where the bucket agrees with the item: for a bold italic item, bucket {1,0}
// scores 100.
int64_t style_score(int b, int i, const TextInsertItem& item) {
  return ((b == 1) == item.bold ? kStyleScore : 0) + ((i == 1) == item.italic ? kStyleScore : 0);
}

// Returns the first slot of this one bucket, in stored order, whose coverage holds every code
// point of the cluster.
FontSlot* first_covering_slot(const FontSetView& view, int b, int i,
                              std::span<const uint32_t> cluster, FontTier tier) {
  auto& slots = view.slot_buckets[b][i];
  for (size_t k = 0; k < slots.size(); ++k) {
    if (!in_tier(slots[k], tier)) continue;
    const auto* coverage = coverage_of(view, b, i, k);
    if (coverage && covers_cluster(*coverage, cluster)) return &slots[k];
  }
  return nullptr;
}

// Among the slots that cover the whole cluster and match the key: the best name score (an exact
// name before a containing one), then the style nearest the item's, then the search order.
FontSlot* best_named_covering_slot(const FontSetView& view, const TextInsertItem& item,
                                   std::span<const uint32_t> cluster, const std::string& key,
                                   const std::array<std::pair<int, int>, 4>& order,
                                   FontTier tier) {
  FontSlot* best = nullptr;
  int64_t best_score = -1;
  for (const auto& [b, i] : order) {
    auto& slots = view.slot_buckets[b][i];
    for (size_t k = 0; k < slots.size(); ++k) {
      if (!in_tier(slots[k], tier) || !name_matches(slots[k].name_key, key)) continue;
      const int64_t score = name_score(slots[k].name_key, key) + style_score(b, i, item);
      // The cheap score test runs before the coverage walk, so slots that cannot beat the best are
      // never checked. The strict comparison keeps the earliest slot, in search order, on a tie.
      if (score <= best_score) continue;
      const auto* coverage = coverage_of(view, b, i, k);
      if (!coverage || !covers_cluster(*coverage, cluster)) continue;
      best_score = score;
      best = &slots[k];
    }
  }
  return best;
}

// The slot covering most of the cluster, a name match and then the style breaking ties; with
// `first_covered`, only slots that cover the cluster's first code point count.
FontSlot* best_scoring_slot(const FontSetView& view, const TextInsertItem& item,
                            const std::vector<uint32_t>& cluster, const std::string& key,
                            FontTier tier, bool first_covered) {
  FontSlot* best = nullptr;
  int64_t best_score = -1;
  // Walks the fixed bucket order, not the item's; the asked style still wins ties through
  // style_score.
  for (const auto& [b, i] : kBucketOrder) {
    auto& slots = view.slot_buckets[b][i];
    for (size_t k = 0; k < slots.size(); ++k) {
      if (!in_tier(slots[k], tier)) continue;
      const auto* coverage = coverage_of(view, b, i, k);
      if (!coverage) continue;
      // `front()` needs a non-empty cluster, which resolve_font_slot ensures by returning early on
      // an empty one.
      if (first_covered && !covers_code_point(*coverage, cluster.front())) continue;
      const int64_t count = covered_count(*coverage, cluster);
      // A slot covering none of the cluster is never chosen here.
      if (count < 1) continue;
      const int64_t score =
          count * kCoveredScore + name_score(slots[k].name_key, key) + style_score(b, i, item);
      if (score > best_score) {
        best_score = score;
        best = &slots[k];
      }
    }
  }
  return best;
}

}  // namespace

// Example: 'e' followed by U+0301, a nonspacing mark, continues. Any character after a zero-width
// joiner also continues.
bool continues_grapheme(uint32_t previous, uint32_t c) {
  constexpr uint32_t kZeroWidthNonJoiner = 0x200C;
  constexpr uint32_t kZeroWidthJoiner = 0x200D;
  constexpr uint32_t kFirstEmojiModifier = 0x1F3FB;
  constexpr uint32_t kLastEmojiModifier = 0x1F3FF;
  if (previous == kZeroWidthJoiner || c == kZeroWidthJoiner || c == kZeroWidthNonJoiner) {
    return true;
  }
  if (c >= kFirstEmojiModifier && c <= kLastEmojiModifier) return true;
  // The category lookup is made only below kFontCoverageSize; higher code points other than the
  // emoji modifiers end the unit.
  if (c >= kFontCoverageSize) return false;
  const int category = unicode_general_category(static_cast<int32_t>(c));
  return category == kCategoryMn || category == kCategoryMc || category == kCategoryMe;
}

// Length starts at 1, so a non-empty input yields at least 1 even when `limit` is 0. Example:
// [0x65, 0x301, 0x41] gives 2.
size_t first_grapheme_length(std::span<const uint32_t> code_points, size_t limit) {
  if (code_points.empty()) return 0;
  size_t length = 1;
  while (length < code_points.size() && length < limit &&
         continues_grapheme(code_points[length - 1], code_points[length])) {
    ++length;
  }
  return length;
}

std::string normalize_font_name(std::string_view name) {
  std::string text(name);
  // A '+' at index 7 or earlier marks a subset tag: "ABCDEF+Arial-BoldMT" becomes "Arial-BoldMT".
  if (text.size() > 7) {
    const size_t plus = text.find('+');
    if (plus != std::string::npos && plus <= 7) text.erase(0, plus + 1);
  }
  static constexpr std::array<std::string_view, 11> kSuffixes = {
      "-BoldOblique", "-BoldItalic", "-Bold",    "-Oblique", "-Italic", "-BoldMT",
      "-ItalicMT",    "-RomanMT",    "MT",       "PS",       "-Roman"};
  // The first matching suffix is removed and no other. Longer suffixes come first, so
  // "Foo-BoldItalic" loses "-BoldItalic" rather than leaving "Foo-Bold"; "Arial-BoldMT" becomes
  // "Arial".
  for (std::string_view suffix : kSuffixes) {
    if (ends_with_ignoring_case(text, suffix)) {
      text.resize(text.size() - suffix.size());
      break;
    }
  }
  std::string key;
  // Spaces, punctuation and non-ASCII bytes are dropped: "DejaVu Sans" gives "dejavusans".
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      key.push_back(static_cast<char>(c + 32));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key.push_back(c);
    }
  }
  return key;
}

FontSlot* find_covering_slot_in_bucket(const FontSetView& view, bool bold, bool italic,
                                       const std::vector<uint32_t>& cluster) {
  // Searches only the requested style bucket, across both tiers, for a slot covering the whole
  // cluster.
  return first_covering_slot(view, bold ? 1 : 0, italic ? 1 : 0, cluster, FontTier::any);
}

FontSlot* resolve_font_slot(const FontSetView& view, const TextInsertItem& item,
                            const std::vector<uint32_t>& cluster) {
  // Returning here keeps `head` non-empty for the `front()` call in best_scoring_slot.
  if (cluster.empty()) return nullptr;
  const std::string key = normalize_font_name(item.font_family);
  const auto order = search_order(item.bold, item.italic);
  // Only the first grapheme, capped at kLayoutMaxComposedCluster code points, decides the slot.
  const std::vector<uint32_t> head(
      cluster.begin(),
      cluster.begin() + static_cast<std::ptrdiff_t>(
                            first_grapheme_length(cluster, kLayoutMaxComposedCluster)));
  // The family asked draws what it has, a built-in family too.
  if (!key.empty()) {
    if (FontSlot* slot = best_named_covering_slot(view, item, head, key, order, FontTier::any)) {
      return slot;
    }
  }
  // The folder's fonts first; the built-in ones draw only what none of them has.
  const std::array<FontTier, 2> split = {FontTier::folder, FontTier::builtin};
  const std::array<FontTier, 1> whole = {FontTier::any};
  // With only one tier loaded, a single pass over all slots searches the same slots in the same
  // order.
  const std::span<const FontTier> tiers =
      has_both_tiers(view) ? std::span<const FontTier>(split) : std::span<const FontTier>(whole);
  for (FontTier tier : tiers) {
    for (const auto& [b, i] : order) {
      if (FontSlot* slot = first_covering_slot(view, b, i, head, tier)) return slot;
    }
  }
  // A slot that draws at least the first code point, before any that leaves it a missing glyph.
  for (FontTier tier : tiers) {
    if (FontSlot* slot = best_scoring_slot(view, item, head, key, tier, true)) return slot;
  }
  // Accepts slots of any tier that cover some code point, even without the first.
  if (FontSlot* slot = best_scoring_slot(view, item, head, key, FontTier::any, false)) {
    return slot;
  }
  // No slot covers any of the head, so a slot named like the request is taken.
  if (!key.empty()) {
    for (const auto& [b, i] : order) {
      for (FontSlot& slot : view.slot_buckets[b][i]) {
        if (name_matches(slot.name_key, key)) return &slot;
      }
    }
  }
  // Last resort; null only when every bucket is empty.
  for (const auto& [b, i] : kBucketOrder) {
    if (!view.slot_buckets[b][i].empty()) return &view.slot_buckets[b][i].front();
  }
  return nullptr;
}

FontSlotResolver plain_slot_resolver(const FontSetView& view, const TextInsertItem& item) {
  // The view is copied, but it holds only references, and `item` is captured by reference; both
  // must outlive the resolver.
  return [view, &item](const std::vector<uint32_t>& cluster) {
    return resolve_font_slot(view, item, cluster);
  };
}

FontSlotResolver recording_slot_resolver(const FontSetView& view, const TextInsertItem& item,
                                         std::set<FontSlot*>& used_slots) {
  // The slot, its buckets and `used_slots` are captured by reference, so all of them must outlive
  // this resolver.
  return [view, &item, &used_slots](const std::vector<uint32_t>& cluster) -> FontSlot* {
    FontSlot* slot = resolve_font_slot(view, item, cluster);
    if (!slot) return nullptr;
    slot->used = true;
    // Records the whole cluster, not only the first grapheme that chose the slot.
    slot->used_code_points.insert(cluster.begin(), cluster.end());
    used_slots.insert(slot);
    return slot;
  };
}

}  // namespace PelExtract
