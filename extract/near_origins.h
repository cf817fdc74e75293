#pragma once
// The first test for repeated glyphs: whether a character placed earlier on the page, of the same
// code point, lies near a point. Most pages draw every glyph once, so the answer is nearly always
// no, and the character position index (which finds which character it is) is built only once
// the answer is yes.
//
// Each character sits in the grid cell of its origin; a query looks at the cells within the
// larger of its own tolerance and the largest one placed, so a pair is found whichever of the two
// has the larger tolerance. "No" is exact; "yes" is exact too, except where a cell holds too many
// characters to look through, the cells to look at are too many, or a coordinate or tolerance is
// out of bounds: then the answer is yes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "extract/append_array.h"
#include "extract/large_pages.h"
#include "pdf/limits.h"

namespace PelExtract {

// A query reaches this much wider than its tolerance, for the rounding of the callers' comparisons.
inline constexpr double kNearOriginsReach = 1.01;

struct PelNearOrigins {
  // One character, chained to the others whose cell shares its slot. Its cell is found again
  // from its origin; a chain is told apart by the distance alone, which is the answer asked for.
  struct Node {
    std::int32_t code = 0;
    float x = 0.0f;
    float y = 0.0f;
    float tolerance = 0.0f;
    std::uint32_t next = 0;  // node number + 1; 0 ends the chain
  };

  PelAppendArray<Node> nodes;
  // Node number + 1 of each chain's head; a power of two in size.
  std::vector<std::uint32_t, PelLargePagesAllocator<std::uint32_t>> slots;
  // One bit per (code, cell) hash, kNearOriginsMarksPerSlot for each slot: a clear bit says no
  // character of that code sits in that cell. The bits fit in the processor's caches where the
  // slots and nodes of a large page do not, so the common answer, no, seldom waits for memory.
  std::vector<std::uint64_t, PelLargePagesAllocator<std::uint64_t>> marks;
  double scale = 0.0;  // coordinate to cell number; 0 until the first character sets the cell size
  float largest_tolerance = 0.0f;
  bool everything_near = false;  // a character's tolerance was out of bounds
  // The answer of the last query, while no character of its code point was added since: a
  // character is asked about where it is drawn and again where it is stored, mostly the same place.
  mutable std::int32_t answer_code = 0;
  mutable float answer_x = 0.0f;
  mutable float answer_y = 0.0f;
  mutable float answer_tolerance = 0.0f;  // 0: none kept
  mutable bool answer = false;

  // Empties the set; its memory is kept for the next page.
  void clear();
  // Whether a character of `code` lies less than the larger of its tolerance and `tolerance` from
  // (x, y) on both axes. A point that is not finite is near nothing.
  bool near(std::int32_t code, float x, float y, float tolerance) const;
  // Adds a character; one whose origin is not finite is left out, as the index leaves it out.
  void add(std::int32_t code, float x, float y, float tolerance);
  // Asks for what a query and an add of `code` at (x, y) will read first, so that those of
  // several characters wait for memory together.
  void prefetch(std::int32_t code, float x, float y) const;

  // Implementation helpers.
  bool near_in_cells(std::int32_t code, float x, float y, float tolerance) const;
  void choose_cell_size(float tolerance);
  void grow_slots();
  static std::int32_t cell_number(double scaled);
  static std::uint64_t cell_hash(std::int32_t code, std::int32_t cx, std::int32_t cy);
  // The hash of the cell holding (x, y) for `code`, as a node placed there is kept.
  std::uint64_t origin_hash(std::int32_t code, float x, float y) const;
  std::uint64_t node_hash(const Node& node) const { return origin_hash(node.code, node.x, node.y); }
  bool marked(std::uint64_t hash) const;
  void mark(std::uint64_t hash);
};

inline constexpr std::size_t kNearOriginsMarksPerSlot = 8;
inline constexpr std::size_t kNearOriginsPrefetchSlots = std::size_t{1} << 16;

// The set is asked about every character of a page, twice: its common paths are inline.

inline bool near_origins_finite(float v) { return v - v == 0.0f; }

inline std::int32_t PelNearOrigins::cell_number(double scaled) {
  // Clamping keeps neighbours neighbours, so no character within reach can be missed.
  constexpr double kLimit = static_cast<double>(kCharIndexMaxCell);
  if (!(scaled > -kLimit && scaled < kLimit)) {
    return scaled < 0.0 ? -kCharIndexMaxCell : kCharIndexMaxCell;
  }
  const auto truncated = static_cast<std::int32_t>(scaled);
  return truncated - (scaled < static_cast<double>(truncated) ? 1 : 0);
}

inline std::uint64_t PelNearOrigins::cell_hash(std::int32_t code, std::int32_t cx,
                                               std::int32_t cy) {
  std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy)) *
       0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 29);
}

inline std::uint64_t PelNearOrigins::origin_hash(std::int32_t code, float x, float y) const {
  return cell_hash(code, cell_number(static_cast<double>(x) * scale),
                   cell_number(static_cast<double>(y) * scale));
}

inline bool PelNearOrigins::marked(std::uint64_t hash) const {
  const std::uint64_t bit = hash & (marks.size() * 64 - 1);
  return (marks[bit >> 6] >> (bit & 63)) & 1u;
}

inline void PelNearOrigins::mark(std::uint64_t hash) {
  const std::uint64_t bit = hash & (marks.size() * 64 - 1);
  marks[bit >> 6] |= std::uint64_t{1} << (bit & 63);
}

inline bool PelNearOrigins::near_in_cells(std::int32_t code, float x, float y,
                                          float tolerance) const {
  const float widest = tolerance > largest_tolerance ? tolerance : largest_tolerance;
  const double reach = static_cast<double>(widest) * kNearOriginsReach * scale;
  const double sx = static_cast<double>(x) * scale;
  const double sy = static_cast<double>(y) * scale;
  std::int32_t x0 = cell_number(sx), x1 = x0, y0 = cell_number(sy), y1 = y0;
  // The character asked about is mostly added next, into its own cell's slot: where the slots
  // outgrow the caches, it is asked for now, to be at hand by then.
  if (slots.size() >= kNearOriginsPrefetchSlots) {
    __builtin_prefetch(&slots[cell_hash(code, x0, y0) & (slots.size() - 1)], 1);
  }
  if (reach <= 1.0) {
    // A reach within one cell touches the cell's neighbour on a side only when it crosses to it.
    x0 -= sx - reach < static_cast<double>(x0) ? 1 : 0;
    x1 += sx + reach >= static_cast<double>(x1) + 1.0 ? 1 : 0;
    y0 -= sy - reach < static_cast<double>(y0) ? 1 : 0;
    y1 += sy + reach >= static_cast<double>(y1) + 1.0 ? 1 : 0;
  } else {
    x0 = cell_number(sx - reach);
    x1 = cell_number(sx + reach);
    y0 = cell_number(sy - reach);
    y1 = cell_number(sy + reach);
    if (static_cast<std::uint64_t>(static_cast<std::int64_t>(x1) - x0 + 1) *
            static_cast<std::uint64_t>(static_cast<std::int64_t>(y1) - y0 + 1) >
        kNearOriginsMaxCells) {
      return true;
    }
  }
  const std::size_t mask = slots.size() - 1;
  for (std::int32_t cx = x0; cx <= x1; ++cx) {
    for (std::int32_t cy = y0; cy <= y1; ++cy) {
      const std::uint64_t hash = cell_hash(code, cx, cy);
      if (!marked(hash)) continue;
      std::size_t walked = 0;
      for (std::uint32_t n = slots[hash & mask]; n != 0; n = nodes[n - 1].next) {
        if (++walked > kNearOriginsMaxChain) return true;
        const Node& node = nodes[n - 1];
        if (node.code != code) continue;
        const double limit =
            static_cast<double>(node.tolerance > tolerance ? node.tolerance : tolerance) *
            kNearOriginsReach;
        const double dx = static_cast<double>(x) - node.x;
        const double dy = static_cast<double>(y) - node.y;
        if (dx < limit && -dx < limit && dy < limit && -dy < limit) return true;
      }
    }
  }
  return false;
}

inline bool PelNearOrigins::near(std::int32_t code, float x, float y, float tolerance) const {
  if (!near_origins_finite(x) || !near_origins_finite(y)) return false;
  if (everything_near) return true;
  if (nodes.empty()) return false;
  if (!(tolerance > 0.0f) || !near_origins_finite(tolerance)) return true;
  if (code == answer_code && x == answer_x && y == answer_y && tolerance == answer_tolerance) {
    return answer;
  }
  answer = near_in_cells(code, x, y, tolerance);
  answer_code = code;
  answer_x = x;
  answer_y = y;
  answer_tolerance = tolerance;
  return answer;
}

inline void PelNearOrigins::prefetch(std::int32_t code, float x, float y) const {
  if (scale == 0.0 || slots.empty()) return;
  const std::uint64_t hash = origin_hash(code, x, y);
  __builtin_prefetch(&marks[(hash & (marks.size() * 64 - 1)) >> 6]);
  __builtin_prefetch(&slots[hash & (slots.size() - 1)], 1);
}

inline void PelNearOrigins::add(std::int32_t code, float x, float y, float tolerance) {
  if (!near_origins_finite(x) || !near_origins_finite(y) || everything_near) return;
  if (!(tolerance > 0.0f) || !near_origins_finite(tolerance)) {
    everything_near = true;
    return;
  }
  if (scale == 0.0) choose_cell_size(tolerance);
  if (tolerance > largest_tolerance) largest_tolerance = tolerance;
  // Only a character of the same code point can change the last answer.
  if (code == answer_code) answer_tolerance = 0.0f;
  if ((nodes.size() + 1) * 2 > slots.size()) grow_slots();
  const std::uint64_t hash = origin_hash(code, x, y);
  mark(hash);
  const std::size_t slot = hash & (slots.size() - 1);
  nodes.push_back({code, x, y, tolerance, slots[slot]});
  slots[slot] = static_cast<std::uint32_t>(nodes.size());
}

}  // namespace PelExtract
