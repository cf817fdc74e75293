#include "extract/text_page_finish.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "extract/bidi.h"
#include "extract/hyphen_joins.h"
#include "extract/unicode_properties.h"
#include "pdf/utf8.h"

namespace PelExtract {
namespace {

bool is_right_to_left_class(int bidi_class) {
  return bidi_class == kBidiClassR || bidi_class == kBidiClassAL || bidi_class == kBidiClassRLE ||
         bidi_class == kBidiClassRLO;
}

// The characters of one glyph: its first character and those that continue it, with the marks
// drawn over it. The replacement text of a span (/ActualText) is one cluster too: it is written
// in logical order already.
struct PelGlyphCluster {
  std::size_t first = 0;
  std::size_t count = 0;
};

bool continues_cluster(const PelCharRecord& previous, const PelCharRecord& ch) {
  return ch.continues_glyph || ch.attached_mark ||
         (ch.replacement_span != 0 && ch.replacement_span == previous.replacement_span);
}

std::vector<PelGlyphCluster> glyph_clusters(const std::vector<PelCharRecord>& chars) {
  std::vector<PelGlyphCluster> clusters;
  clusters.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!clusters.empty() && continues_cluster(chars[i - 1], chars[i])) {
      ++clusters.back().count;
    } else {
      clusters.push_back({i, 1});
    }
  }
  return clusters;
}

// Reverses every maximal run of clusters whose first character `selected` holds; a cluster's
// own characters keep their order.
template <class Predicate>
void reverse_cluster_runs(const std::vector<PelCharRecord>& chars, std::vector<PelGlyphCluster>& clusters,
                          Predicate selected) {
  for (std::size_t i = 0; i < clusters.size();) {
    if (!selected(chars[clusters[i].first])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < clusters.size() && selected(chars[clusters[end].first])) ++end;
    std::reverse(clusters.begin() + static_cast<std::ptrdiff_t>(i),
                 clusters.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
}

std::vector<PelCharRecord> chars_in_cluster_order(std::vector<PelCharRecord>& chars,
                                                  const std::vector<PelGlyphCluster>& clusters) {
  std::vector<PelCharRecord> ordered;
  ordered.reserve(chars.size());
  for (const PelGlyphCluster& cluster : clusters) {
    for (std::size_t k = 0; k < cluster.count; ++k) ordered.push_back(std::move(chars[cluster.first + k]));
  }
  return ordered;
}

// The paragraph direction of a line: that of its first strong character in the order the page
// drew them, which is the logical order wherever a producer writes it; detection when none is
// strong.
int paragraph_direction(const std::vector<PelCharRecord>& chars) {
  for (const PelCharRecord& ch : chars) {
    const int bidi_class = unicode_bidi_class(ch.code_point);
    if (bidi_class == kBidiClassL) return kBidiBaseLeftToRight;
    if (bidi_class == kBidiClassR || bidi_class == kBidiClassAL) return kBidiBaseRightToLeft;
  }
  return kBidiBaseDetect;
}

struct PelClusterLevels {
  const char32_t* text = nullptr;
  std::vector<std::int32_t>* levels = nullptr;
};

void store_cluster_level(const char32_t* run, std::size_t length, int level, [[maybe_unused]] int script,
                         void* context) {
  auto* target = static_cast<PelClusterLevels*>(context);
  const auto first = static_cast<std::size_t>(run - target->text);
  std::vector<std::int32_t>& levels = *target->levels;
  for (std::size_t i = first; i < first + length && i < levels.size(); ++i) levels[i] = level;
}

// Sorts the glyphs by the left edge the page placed them at, resolves their levels and reverses
// the runs of each level, giving the logical order. A glyph of several characters moves as one:
// its characters keep their logical order.
void reorder_right_to_left_line(PelLineRecord& line) {
  const int direction_in_drawing_order = paragraph_direction(line.chars);
  std::vector<PelGlyphCluster> clusters = glyph_clusters(line.chars);
  // Sorting (left edge, cluster) pairs moves far less than sorting the records themselves.
  std::vector<std::pair<float, std::size_t>> order;
  order.reserve(clusters.size());
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    // The leftmost lower-left corner: a span's replacement text may begin with the space
    // generated before it, which starts where the glyph before it ends.
    float x = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < clusters[i].count; ++k) {
      const float corner = line.chars[clusters[i].first + k].quad[4];
      if (!std::isnan(corner)) x = std::min(x, corner);
    }
    order.emplace_back(x, i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  std::vector<PelGlyphCluster> sorted_clusters;
  sorted_clusters.reserve(clusters.size());
  for (const auto& entry : order) sorted_clusters.push_back(clusters[entry.second]);
  line.chars = chars_in_cluster_order(line.chars, sorted_clusters);
  clusters = glyph_clusters(line.chars);

  // One code point per glyph, its first, stands for the glyph in the level resolution.
  std::u32string text;
  text.reserve(clusters.size());
  for (const PelGlyphCluster& cluster : clusters) {
    text.push_back(static_cast<char32_t>(line.chars[cluster.first].code_point));
  }
  // A combining mark placed on its own, just left of a right-to-left letter, is that letter's:
  // in logical order it follows it, and takes its direction.
  for (std::size_t i = text.size(); i-- > 1;) {
    if (unicode_bidi_class(static_cast<std::int32_t>(text[i - 1])) == kBidiClassNSM &&
        is_right_to_left_class(unicode_bidi_class(static_cast<std::int32_t>(text[i])))) {
      text[i - 1] = text[i];
    }
  }
  std::vector<std::int32_t> levels(clusters.size());
  for (std::size_t i = 0; i < clusters.size(); ++i) levels[i] = line.chars[clusters[i].first].bidi;
  PelClusterLevels context{text.data(), &levels};
  int direction = direction_in_drawing_order;
  bidi_fragment_text(text.data(), text.size(), &direction, store_cluster_level, &context, 0);
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    for (std::size_t k = 0; k < clusters[i].count; ++k) line.chars[clusters[i].first + k].bidi = levels[i];
  }

  std::int32_t highest = 0;
  for (std::int32_t level : levels) highest = std::max(highest, level);
  for (std::int32_t level = highest; level >= 1; --level) {
    reverse_cluster_runs(line.chars, clusters, [level](const PelCharRecord& ch) { return ch.bidi >= level; });
  }
  line.chars = chars_in_cluster_order(line.chars, clusters);
}

// Returns whether the characters of a line changed order.
bool finish_text_block(PelBlockRecord& block) {
  confirm_hyphen_joins(block);
  bool reordered = false;
  for (PelLineRecord& line : block.lines) {
    line.bbox = {};
    bool right_to_left = false;
    bool placed_left_to_right = false;
    for (std::size_t i = 0; i < line.chars.size(); ++i) {
      const PelCharRecord& ch = line.chars[i];
      const PelBox box = quad_bbox(ch.quad);
      if (i == 0) {
        line.bbox = box;
      } else {
        unite_boxes(line.bbox, box);
      }
      right_to_left = right_to_left || is_right_to_left_class(unicode_bidi_class(ch.code_point));
      placed_left_to_right = placed_left_to_right || ch.bidi == kCharRightToLeftPlacedLeftToRight;
    }
    reordered = reordered || right_to_left || placed_left_to_right;
    if (right_to_left) {
      reorder_right_to_left_line(line);
    } else if (placed_left_to_right) {
      std::vector<PelGlyphCluster> clusters = glyph_clusters(line.chars);
      reverse_cluster_runs(line.chars, clusters, [](const PelCharRecord& ch) {
        return ch.bidi == kCharRightToLeftPlacedLeftToRight;
      });
      line.chars = chars_in_cluster_order(line.chars, clusters);
    }
  }
  block.bbox = {};
  for (std::size_t i = 0; i < block.lines.size(); ++i) {
    if (i == 0) {
      block.bbox = block.lines[i].bbox;
    } else {
      unite_boxes(block.bbox, block.lines[i].bbox);
    }
  }
  return reordered;
}

}  // namespace

void store_bidi_level(const char32_t* run, std::size_t length, int level, [[maybe_unused]] int script,
                      void* context) {
  auto* target = static_cast<PelBidiLevelContext*>(context);
  const auto first = static_cast<std::size_t>(run - target->text);
  std::vector<PelCharRecord>& chars = *target->chars;
  for (std::size_t i = first; i < first + length && i < chars.size(); ++i) chars[i].bidi = level;
}

void PelTextPageBuilder::finish_blocks() {
  apply_pending_repeats();
  // A hyphen that ends the page is text: there is no next line for it to join.
  for (PelBlockRecord& block : blocks) {
    if (block.type == kTextBlock && finish_text_block(block)) {
      duplicate_index_in_stored_order = false;
    }
  }
  std::erase_if(blocks, [](const PelBlockRecord& block) {
    return block.type == kTextBlock && block.lines.empty();
  });
  // Finishing moved characters and blocks; the next merge looks them up afresh.
  duplicate_index_stale = true;
  current_block = -1;
  current_line = -1;
  last_char_line = {};
}

PelTextPage PelTextPageBuilder::finish() & {
  finish_blocks();
  PelTextPage page;
  page.width = page_width;
  page.height = page_height;
  page.blocks = blocks;
  return page;
}

PelTextPage PelTextPageBuilder::finish() && {
  finish_blocks();
  PelTextPage page;
  page.width = page_width;
  page.height = page_height;
  page.blocks = std::move(blocks);
  return page;
}

std::string page_text_to_utf8(const PelTextPage& page) {
  std::string out;
  for (std::size_t b = 0; b < page.blocks.size(); ++b) {
    const PelBlockRecord& block = page.blocks[b];
    for (std::size_t l = 0; l < block.lines.size(); ++l) {
      const PelLineRecord& line = block.lines[l];
      for (std::size_t c = 0; c < line.chars.size(); ++c) {
        const std::int32_t cp = line.chars[c].code_point;
        if (line.hyphenated && c + 1 == line.chars.size() && is_hyphen_code_point(cp)) continue;
        if (cp == 0x2028 || cp == 0x2029) {
          out.push_back('\n');
        } else if (cp >= 1 && cp <= 0x10FFFF) {
          append_utf8(out, cp);
        }
      }
      if (l + 1 < block.lines.size() && !line.hyphenated) out.push_back('\n');
    }
    if (b + 1 < page.blocks.size()) out.push_back('\n');
  }
  return out;
}

}  // namespace PelExtract
