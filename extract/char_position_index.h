#pragma once
// Finds characters with a given key (a code point, possibly with its font) whose origin lies
// near a point, without looking at every character of the page: entries sit in grid cells at
// least as large as the query tolerance, so a query looks only at the 3 x 3 cells around it.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace PelExtract {

enum class PelIndexVisit { next, stop_cell, forget };

struct PelCharPositionIndex {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct Entry {
    std::uint64_t key = 0;
    float x = 0.0f;
    float y = 0.0f;
  };
  struct CellKey {
    std::uint64_t key = 0;
    std::int64_t cx = 0;
    std::int64_t cy = 0;
    bool operator==(const CellKey&) const = default;
  };
  struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const;
  };
  struct Cell {
    std::uint32_t head = kNone;
    std::uint32_t tail = kNone;
  };
  // Entries in cells of side 2^exponent; the coarsest grid puts every entry of a key in one cell.
  struct Grid {
    int exponent = 0;
    bool single_cell = false;
    std::vector<std::uint32_t> next;
    std::unordered_map<CellKey, Cell, CellKeyHash> cells;
  };

  std::vector<Entry> entries;
  std::vector<Grid> grids;

  void clear();
  // Adds an entry and returns its number; entries are numbered in the order they are added.
  std::uint32_t add(std::uint64_t key, float x, float y);

  // Calls visit(entry number) for every entry of `key` that may lie less than `tolerance` away
  // from (x, y) on both axes, along with some farther ones; within one cell in ascending order.
  // The visitor returns next, stop_cell (skip the rest of this cell) or forget (drop the entry
  // from this grid for good). Entries with a non-finite origin are never visited.
  template <class Visitor>
  void visit_near(std::uint64_t key, float x, float y, float tolerance, Visitor&& visit);

 private:
  Grid& grid_for(float tolerance);
  CellKey cell_of(const Grid& grid, std::uint64_t key, float x, float y) const;
  void insert(Grid& grid, std::uint32_t entry);
};

template <class Visitor>
void PelCharPositionIndex::visit_near(std::uint64_t key, float x, float y, float tolerance,
                                      Visitor&& visit) {
  if (!(tolerance > 0.0f) || !(x - x == 0.0f) || !(y - y == 0.0f)) return;
  Grid& grid = grid_for(tolerance);
  const CellKey centre = cell_of(grid, key, x, y);
  const std::int64_t radius = grid.single_cell ? 0 : 1;
  for (std::int64_t cx = centre.cx - radius; cx <= centre.cx + radius; ++cx) {
    for (std::int64_t cy = centre.cy - radius; cy <= centre.cy + radius; ++cy) {
      const auto found = grid.cells.find(CellKey{key, cx, cy});
      if (found == grid.cells.end()) continue;
      Cell& cell = found->second;
      std::uint32_t previous = kNone;
      for (std::uint32_t entry = cell.head; entry != kNone;) {
        const std::uint32_t following = grid.next[entry];
        const PelIndexVisit verdict = visit(entry);
        if (verdict == PelIndexVisit::forget) {
          (previous == kNone ? cell.head : grid.next[previous]) = following;
          if (cell.tail == entry) cell.tail = previous;
        } else {
          previous = entry;
          if (verdict == PelIndexVisit::stop_cell) break;
        }
        entry = following;
      }
    }
  }
}

}  // namespace PelExtract
