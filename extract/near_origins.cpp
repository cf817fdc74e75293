#include "extract/near_origins.h"

#include <algorithm>
#include <cmath>

#include "pdf/limits.h"

namespace PelExtract {
namespace {

constexpr std::size_t kInitialSlots = 1024;
// A box reaches a little wider than its tolerance, for the rounding of the callers' comparisons.
constexpr double kReach = 1.01;
// Cells are 8 to 16 times the first character's tolerance: a box seldom leaves its cell, and a
// cell seldom holds two characters of one code point.
constexpr int kCellExponentAboveTolerance = 3;

bool is_finite(float v) { return v - v == 0.0f; }

// floor(coordinate * scale), clamped; the coordinate is finite.
std::int32_t cell_number(double coordinate, double scale) {
  const double limit = static_cast<double>(kCharIndexMaxCell);
  // Clamping keeps neighbours neighbours, so no entry within reach can be missed.
  const double scaled = std::clamp(coordinate * scale, -limit, limit);
  const auto truncated = static_cast<std::int32_t>(scaled);
  return truncated - (scaled < static_cast<double>(truncated) ? 1 : 0);
}

std::uint32_t slot_of(std::int32_t code, std::int32_t cx, std::int32_t cy, std::size_t mask) {
  std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)) * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32 | static_cast<std::uint32_t>(cy)) *
       0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  return static_cast<std::uint32_t>(h & mask);
}

}  // namespace

bool PelNearOrigins::cells_of(float x, float y, float tolerance, Cells& cells) const {
  if (x == cells_x && y == cells_y && tolerance == cells_tolerance) {
    cells = last_cells;
    return last_cells_fit;
  }
  const double reach = static_cast<double>(tolerance) * kReach;
  cells = {cell_number(x - reach, scale), cell_number(x + reach, scale), cell_number(y - reach, scale),
           cell_number(y + reach, scale)};
  const auto columns = static_cast<std::uint64_t>(static_cast<std::int64_t>(cells.x1) - cells.x0 + 1);
  const auto rows = static_cast<std::uint64_t>(static_cast<std::int64_t>(cells.y1) - cells.y0 + 1);
  cells_x = x;
  cells_y = y;
  cells_tolerance = tolerance;
  last_cells = cells;
  last_cells_fit = columns * rows <= kNearOriginsMaxCells;
  return last_cells_fit;
}

void PelNearOrigins::clear() {
  if (nodes.size() * 8 < slots.size()) {
    for (const Node& node : nodes) slots[node.slot] = 0;
  } else {
    std::fill(slots.begin(), slots.end(), 0);
  }
  entries.clear();
  nodes.clear();
  scale = 0.0;
  everything_near = false;
  cells_tolerance = 0.0f;  // no query has a tolerance of 0
  answer_tolerance = 0.0f;
}

bool PelNearOrigins::near(std::int32_t code, float x, float y, float tolerance) const {
  if (!is_finite(x) || !is_finite(y)) return false;
  if (everything_near) return true;
  if (entries.empty()) return false;
  if (!(tolerance > 0.0f) || !is_finite(tolerance)) return true;
  if (code == answer_code && x == answer_x && y == answer_y && tolerance == answer_tolerance) {
    return answer;
  }
  Cells cells;
  answer = !cells_of(x, y, tolerance, cells) || near_in_cells(code, x, y, tolerance, cells);
  answer_code = code;
  answer_x = x;
  answer_y = y;
  answer_tolerance = tolerance;
  return answer;
}

bool PelNearOrigins::near_in_cells(std::int32_t code, float x, float y, float tolerance,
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
        const double limit = static_cast<double>(std::max(tolerance, entry.tolerance)) * kReach;
        if (std::fabs(static_cast<double>(x) - entry.x) < limit &&
            std::fabs(static_cast<double>(y) - entry.y) < limit) {
          return true;
        }
      }
    }
  }
  return false;
}

void PelNearOrigins::grow_slots() {
  slots.assign(std::max(kInitialSlots, slots.size() * 2), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    Node& node = nodes[n];
    node.slot = slot_of(entries[node.entry].code, node.cx, node.cy, mask);
    node.next = slots[node.slot];
    slots[node.slot] = static_cast<std::uint32_t>(n + 1);
  }
}

void PelNearOrigins::add(std::int32_t code, float x, float y, float tolerance) {
  if (!is_finite(x) || !is_finite(y) || everything_near) return;
  if (!(tolerance > 0.0f) || !is_finite(tolerance)) {
    everything_near = true;
    return;
  }
  if (scale == 0.0) {
    int exponent = 0;
    std::frexp(tolerance, &exponent);
    scale = std::ldexp(1.0, -(exponent + kCellExponentAboveTolerance));
    cells_tolerance = 0.0f;
  }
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
