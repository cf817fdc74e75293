#include "extract/near_origins.h"

#include <algorithm>
#include <cmath>

namespace PelExtract {
namespace {

constexpr std::size_t kInitialSlots = 1024;
// Slots, and words of bits, per character placed above which a page's are cleared one by one.
constexpr std::size_t kSlotsClearedAtOnce = 16;
constexpr std::size_t kMarksClearedOneByOne = 16;
// Cells are 8 to 16 times the first character's tolerance: a query seldom leaves its cell, and a
// cell seldom holds two characters of one code point.
constexpr int kCellExponentAboveTolerance = 3;

}  // namespace

void PelNearOrigins::clear() {
  // The table keeps the size of the largest page met: a page much smaller clears the slots it
  // used only, found again from its nodes. The bits are fewer still.
  const bool slots_at_once = slots.size() <= kSlotsClearedAtOnce * nodes.size();
  const bool marks_at_once = marks.size() <= kMarksClearedOneByOne * nodes.size();
  if (!slots_at_once || !marks_at_once) {
    for (const Node& node : nodes) {
      const std::uint64_t hash = node_hash(node);
      if (!slots_at_once) slots[hash & (slots.size() - 1)] = 0;
      if (!marks_at_once) marks[(hash & (marks.size() * 64 - 1)) >> 6] = 0;
    }
  }
  if (slots_at_once) std::fill(slots.begin(), slots.end(), 0);
  if (marks_at_once) std::fill(marks.begin(), marks.end(), 0);
  nodes.clear();
  scale = 0.0;
  largest_tolerance = 0.0f;
  everything_near = false;
  answer_tolerance = 0.0f;  // no query has a tolerance of 0
}

void PelNearOrigins::choose_cell_size(float tolerance) {
  int exponent = 0;
  std::frexp(tolerance, &exponent);
  scale = std::ldexp(1.0, -(exponent + kCellExponentAboveTolerance));
}

void PelNearOrigins::grow_slots() {
  slots.assign(std::max(kInitialSlots, slots.size() * 2), 0);
  marks.assign(slots.size() * kNearOriginsMarksPerSlot / 64, 0);
  const std::size_t mask = slots.size() - 1;
  // Every node goes to a slot anywhere in the new table: those a few nodes ahead are asked for
  // while this one is placed.
  constexpr std::size_t kAhead = 16;
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    if (n + kAhead < nodes.size()) {
      const std::uint64_t hash = node_hash(nodes[n + kAhead]);
      __builtin_prefetch(&slots[hash & mask], 1);
      __builtin_prefetch(&marks[(hash & (marks.size() * 64 - 1)) >> 6], 1);
    }
    Node& node = nodes[n];
    const std::uint64_t hash = node_hash(node);
    mark(hash);
    node.next = slots[hash & mask];
    slots[hash & mask] = static_cast<std::uint32_t>(n + 1);
  }
}

}  // namespace PelExtract
