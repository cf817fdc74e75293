#pragma once
// The first test for repeated glyphs: whether a character placed earlier on the page, of the same
// code point, lies near a point. Most pages draw every glyph once, so the answer is nearly always
// no, and the character position index (which finds which character it is) is built only once
// the answer is yes.
//
// Each character is kept in every grid cell that its tolerance box touches, so a pair is found
// whichever of the two has the larger tolerance. "No" is exact; "yes" is exact too, except where a
// cell holds too many characters to look through, a box spans too many cells or a coordinate or
// tolerance is out of bounds: then the answer is yes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/limits.h"

namespace PelExtract {

// A box reaches this much wider than its tolerance, for the rounding of the callers' comparisons.
inline constexpr double kNearOriginsReach = 1.01;

struct PelNearOrigins {
  struct Entry {
    std::int32_t code = 0;
    float x = 0.0f;
    float y = 0.0f;
    float tolerance = 0.0f;
  };
  // One cell of an entry, chained to the other cells that share its slot.
  struct Node {
    std::uint32_t entry = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    std::uint32_t slot = 0;
    std::uint32_t next = 0;  // node number + 1; 0 ends the chain
  };
  // The cells of a tolerance box.
  struct Cells {
    std::int32_t x0 = 0;
    std::int32_t x1 = -1;
    std::int32_t y0 = 0;
    std::int32_t y1 = -1;
  };

  std::vector<Entry> entries;
  std::vector<Node> nodes;
  std::vector<std::uint32_t> slots;  // node number + 1 of the chain's head; size a power of two
  double scale = 0.0;  // coordinate to cell number; 0 until the first entry sets the cell size
  bool everything_near = false;  // an entry's box was too large for the cells
  // The box of the last query, which the character's own add mostly repeats.
  mutable float cells_x = 0.0f;
  mutable float cells_y = 0.0f;
  mutable float cells_tolerance = 0.0f;  // 0: none kept
  mutable Cells last_cells;
  mutable bool last_cells_fit = false;
  // The answer of the last query, while no entry of its code point was added since: a character
  // is asked about where it is drawn and again where it is stored, mostly the same place.
  mutable std::int32_t answer_code = 0;
  mutable float answer_x = 0.0f;
  mutable float answer_y = 0.0f;
  mutable float answer_tolerance = 0.0f;  // 0: none kept
  mutable bool answer = false;

  // Empties the set; its memory is kept for the next page.
  void clear();
  // Whether an entry of `code` lies less than the larger of its tolerance and `tolerance` from
  // (x, y) on both axes. A point that is not finite is near nothing.
  bool near(std::int32_t code, float x, float y, float tolerance) const;
  // Adds a character; one whose origin is not finite is left out, as the index leaves it out.
  void add(std::int32_t code, float x, float y, float tolerance);

  // Implementation helpers. The cells of a finite box, or false when they are too many.
  bool cells_of(float x, float y, float tolerance, Cells& cells) const;
  bool near_in_cells(std::int32_t code, float x, float y, float tolerance,
                     const Cells& cells) const;
  void choose_cell_size(float tolerance);
  void grow_slots();
  static std::int32_t cell_number(double scaled);
  static std::uint32_t slot_of(std::int32_t code, std::int32_t cx, std::int32_t cy,
                               std::size_t mask);
};

// The set is asked about every character of a page, twice: its common paths are inline.

inline bool near_origins_finite(float v) { return v - v == 0.0f; }

inline std::int32_t PelNearOrigins::cell_number(double scaled) {
  // Clamping keeps neighbours neighbours, so no entry within reach can be missed.
  constexpr double kLimit = static_cast<double>(kCharIndexMaxCell);
  if (!(scaled > -kLimit && scaled < kLimit)) {
    return scaled < 0.0 ? -kCharIndexMaxCell : kCharIndexMaxCell;
  }
  const auto truncated = static_cast<std::int32_t>(scaled);
  return truncated - (scaled < static_cast<double>(truncated) ? 1 : 0);
}

inline std::uint32_t PelNearOrigins::slot_of(std::int32_t code, std::int32_t cx, std::int32_t cy,
                                             std::size_t mask) {
  std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy)) *
       0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return static_cast<std::uint32_t>(h & mask);
}

inline bool PelNearOrigins::cells_of(float x, float y, float tolerance, Cells& cells) const {
  if (x == cells_x && y == cells_y && tolerance == cells_tolerance) {
    cells = last_cells;
    return last_cells_fit;
  }
  // A box reaches a little wider than its tolerance, for the rounding of the callers' comparisons.
  const double reach = static_cast<double>(tolerance) * kNearOriginsReach * scale;
  const double sx = static_cast<double>(x) * scale;
  const double sy = static_cast<double>(y) * scale;
  cells = {cell_number(sx - reach), cell_number(sx + reach), cell_number(sy - reach), cell_number(sy + reach)};
  const auto columns = static_cast<std::uint64_t>(static_cast<std::int64_t>(cells.x1) - cells.x0 + 1);
  const auto rows = static_cast<std::uint64_t>(static_cast<std::int64_t>(cells.y1) - cells.y0 + 1);
  cells_x = x;
  cells_y = y;
  cells_tolerance = tolerance;
  last_cells = cells;
  last_cells_fit = columns * rows <= kNearOriginsMaxCells;
  return last_cells_fit;
}

inline bool PelNearOrigins::near_in_cells(std::int32_t code, float x, float y, float tolerance,
                                          const Cells& cells) const {
  const std::size_t mask = slots.size() - 1;
  for (std::int32_t cx = cells.x0; cx <= cells.x1; ++cx) {
    for (std::int32_t cy = cells.y0; cy <= cells.y1; ++cy) {
      std::size_t walked = 0;
      for (std::uint32_t n = slots[slot_of(code, cx, cy, mask)]; n != 0; n = nodes[n - 1].next) {
        if (++walked > kNearOriginsMaxChain) return true;
        const Node& node = nodes[n - 1];
        const Entry& entry = entries[node.entry];
        if (node.cx != cx || node.cy != cy || entry.code != code) continue;
        const double limit = static_cast<double>(entry.tolerance > tolerance ? entry.tolerance : tolerance) *
                             kNearOriginsReach;
        const double dx = static_cast<double>(x) - entry.x;
        const double dy = static_cast<double>(y) - entry.y;
        if (dx < limit && -dx < limit && dy < limit && -dy < limit) return true;
      }
    }
  }
  return false;
}

inline bool PelNearOrigins::near(std::int32_t code, float x, float y, float tolerance) const {
  if (!near_origins_finite(x) || !near_origins_finite(y)) return false;
  if (everything_near) return true;
  if (entries.empty()) return false;
  if (!(tolerance > 0.0f) || !near_origins_finite(tolerance)) return true;
  if (code == answer_code && x == answer_x && y == answer_y && tolerance == answer_tolerance) return answer;
  Cells cells;
  answer = !cells_of(x, y, tolerance, cells) || near_in_cells(code, x, y, tolerance, cells);
  answer_code = code;
  answer_x = x;
  answer_y = y;
  answer_tolerance = tolerance;
  return answer;
}

inline void PelNearOrigins::add(std::int32_t code, float x, float y, float tolerance) {
  if (!near_origins_finite(x) || !near_origins_finite(y) || everything_near) return;
  if (!(tolerance > 0.0f) || !near_origins_finite(tolerance)) {
    everything_near = true;
    return;
  }
  if (scale == 0.0) choose_cell_size(tolerance);
  Cells cells;
  if (!cells_of(x, y, tolerance, cells)) {
    everything_near = true;
    return;
  }
  const auto number = static_cast<std::uint32_t>(entries.size());
  entries.push_back({code, x, y, tolerance});
  // Only an entry of the same code point can change the last answer.
  if (code == answer_code) answer_tolerance = 0.0f;
  if ((nodes.size() + kNearOriginsMaxCells) * 2 > slots.size()) grow_slots();
  const std::size_t mask = slots.size() - 1;
  for (std::int32_t cx = cells.x0; cx <= cells.x1; ++cx) {
    for (std::int32_t cy = cells.y0; cy <= cells.y1; ++cy) {
      const std::uint32_t slot = slot_of(code, cx, cy, mask);
      nodes.push_back({number, cx, cy, slot, slots[slot]});
      slots[slot] = static_cast<std::uint32_t>(nodes.size());
    }
  }
}

}  // namespace PelExtract
