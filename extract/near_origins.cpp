#include "extract/near_origins.h"

#include <algorithm>
#include <cmath>

namespace PelExtract {
namespace {

constexpr std::size_t kInitialSlots = 1024;
// Words of bits per character placed above which a page's bits are cleared one by one.
constexpr std::size_t kMarksClearedOneByOne = 16;
// Cells are 8 to 16 times the first character's tolerance: a query seldom leaves its cell, and a
// cell seldom holds two characters of one code point.
constexpr int kCellExponentAboveTolerance = 3;

}  // namespace

void PelNearOrigins::clear() {
  // The table keeps the size of the largest page met: a page clears the slots it used only.
  for (const Node& node : nodes) slots[node.slot] = 0;
  // The bits are few: cleared at once unless a much larger page grew them.
  if (marks.size() <= kMarksClearedOneByOne * nodes.size()) {
    std::fill(marks.begin(), marks.end(), 0);
  } else {
    for (const Node& node : nodes) {
      const std::uint64_t bit = cell_hash(node.code, node.cx, node.cy) & (marks.size() * 64 - 1);
      marks[bit >> 6] = 0;
    }
  }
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
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    Node& node = nodes[n];
    const std::uint64_t hash = cell_hash(node.code, node.cx, node.cy);
    mark(hash);
    node.slot = static_cast<std::uint32_t>(hash & mask);
    node.next = slots[node.slot];
    slots[node.slot] = static_cast<std::uint32_t>(n + 1);
  }
}

}  // namespace PelExtract
