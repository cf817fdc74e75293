#include "insert_text/font_matching.h"

#include <array>
#include <utility>

namespace PelExtract {
namespace {

constexpr std::array<std::pair<int, int>, 4> kBucketOrder = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(tail[i]) != lower(suffix[i])) return false;
  }
  return true;
}

bool covers_cluster(const std::vector<uint8_t>& coverage, const std::vector<uint32_t>& cluster) {
  for (uint32_t c : cluster) {
    if (c >= kFontCoverageSize || c >= coverage.size() || coverage[c] == 0) return false;
  }
  return true;
}

int64_t covered_count(const std::vector<uint8_t>& coverage, const std::vector<uint32_t>& cluster) {
  int64_t count = 0;
  for (uint32_t c : cluster) {
    if (c < kFontCoverageSize && c < coverage.size() && coverage[c] != 0) ++count;
  }
  return count;
}

bool name_matches(const std::string& name_key, const std::string& key) {
  if (key.empty()) return false;
  return name_key.find(key) != std::string::npos ||
         (name_key.size() >= 4 && key.find(name_key) != std::string::npos);
}

int64_t name_score(const std::string& name_key, const std::string& key) {
  if (key.empty()) return 0;
  if (name_key == key) return 10000;
  if (name_key.find(key) != std::string::npos) return 5000;
  if (name_key.size() >= 4 && key.find(name_key) != std::string::npos) return 2500;
  return 0;
}

// The requested bucket first, then the others in the fixed order.
std::array<std::pair<int, int>, 4> search_order(bool bold, bool italic) {
  std::array<std::pair<int, int>, 4> order{};
  order[0] = {bold ? 1 : 0, italic ? 1 : 0};
  size_t next = 1;
  for (const auto& bucket : kBucketOrder) {
    if (bucket != order[0]) order[next++] = bucket;
  }
  return order;
}

// The slot's coverage copy, or null when the view's buckets disagree in length.
const std::vector<uint8_t>* coverage_of(const FontSetView& view, int b, int i, size_t k) {
  const auto& bucket = view.coverage_buckets[b][i];
  return k < bucket.size() ? &bucket[k] : nullptr;
}

}  // namespace

std::string normalize_font_name(std::string_view name) {
  std::string text(name);
  if (text.size() > 7) {
    const size_t plus = text.find('+');
    if (plus != std::string::npos && plus <= 7) text.erase(0, plus + 1);
  }
  static constexpr std::array<std::string_view, 11> kSuffixes = {
      "-BoldOblique", "-BoldItalic", "-Bold",    "-Oblique", "-Italic", "-BoldMT",
      "-ItalicMT",    "-RomanMT",    "MT",       "PS",       "-Roman"};
  for (std::string_view suffix : kSuffixes) {
    if (ends_with_ignoring_case(text, suffix)) {
      text.resize(text.size() - suffix.size());
      break;
    }
  }
  std::string key;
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
  const int b = bold ? 1 : 0;
  const int i = italic ? 1 : 0;
  auto& slots = view.slot_buckets[b][i];
  for (size_t k = 0; k < slots.size(); ++k) {
    const auto* coverage = coverage_of(view, b, i, k);
    if (coverage && covers_cluster(*coverage, cluster)) return &slots[k];
  }
  return nullptr;
}

FontSlot* resolve_font_slot(const FontSetView& view, const TextInsertItem& item,
                            const std::vector<uint32_t>& cluster) {
  if (cluster.empty()) return nullptr;
  const std::string key = normalize_font_name(item.font_family);
  const auto order = search_order(item.bold, item.italic);
  if (!key.empty()) {
    for (const auto& [b, i] : order) {
      auto& slots = view.slot_buckets[b][i];
      for (size_t k = 0; k < slots.size(); ++k) {
        const auto* coverage = coverage_of(view, b, i, k);
        if (coverage && covers_cluster(*coverage, cluster) && name_matches(slots[k].name_key, key)) {
          return &slots[k];
        }
      }
    }
  }
  for (const auto& [b, i] : order) {
    if (FontSlot* slot = find_covering_slot_in_bucket(view, b == 1, i == 1, cluster)) return slot;
  }
  FontSlot* best = nullptr;
  int64_t best_score = -1;
  for (const auto& [b, i] : kBucketOrder) {
    auto& slots = view.slot_buckets[b][i];
    for (size_t k = 0; k < slots.size(); ++k) {
      const auto* coverage = coverage_of(view, b, i, k);
      const int64_t count = coverage ? covered_count(*coverage, cluster) : 0;
      if (count < 1) continue;
      int64_t score = count * 1000000 + name_score(slots[k].name_key, key);
      if ((b == 1) == item.bold) score += 100;
      if ((i == 1) == item.italic) score += 100;
      if (score > best_score) {
        best_score = score;
        best = &slots[k];
      }
    }
  }
  if (best) return best;
  if (!key.empty()) {
    for (const auto& [b, i] : order) {
      for (FontSlot& slot : view.slot_buckets[b][i]) {
        if (name_matches(slot.name_key, key)) return &slot;
      }
    }
  }
  for (const auto& [b, i] : kBucketOrder) {
    if (!view.slot_buckets[b][i].empty()) return &view.slot_buckets[b][i].front();
  }
  return nullptr;
}

FontSlotResolver plain_slot_resolver(const FontSetView& view, const TextInsertItem& item) {
  return [view, &item](const std::vector<uint32_t>& cluster) {
    return resolve_font_slot(view, item, cluster);
  };
}

FontSlotResolver recording_slot_resolver(const FontSetView& view, const TextInsertItem& item,
                                         std::set<FontSlot*>& used_slots) {
  return [view, &item, &used_slots](const std::vector<uint32_t>& cluster) -> FontSlot* {
    FontSlot* slot = resolve_font_slot(view, item, cluster);
    if (!slot) return nullptr;
    slot->used = true;
    slot->used_code_points.insert(cluster.begin(), cluster.end());
    used_slots.insert(slot);
    return slot;
  };
}

}  // namespace PelExtract
