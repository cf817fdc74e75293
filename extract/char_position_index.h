#pragma once
// Finds characters with a given key (a code point, possibly with its font) whose origin lies
// near a point, without looking at every character of the page: entries sit in grid cells at
// least twice as large as the query tolerance, so a query looks at no more than 2 x 2 cells.
// Cells are kept eight times larger still, so most queries look at one cell only.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pdf/limits.h"

namespace PelExtract {

enum class PelIndexVisit { next, stop_cell, forget };

struct PelCharPositionIndex {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct Entry {
    std::uint64_t key = 0;
    float x = 0.0f;
    float y = 0.0f;
  };
  // One cell of one key, its entries linked in ascending order through Grid::next.
  struct Cell {
    std::uint64_t key = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    std::uint32_t head = kNone;
    std::uint32_t tail = kNone;
  };
  // Entries in cells of side 2^exponent; the coarsest grid puts every entry of a key in one cell.
  // Cells are stored in the order they were made, so the cells of nearby characters, which
  // mostly arrive together, sit together in memory; `slots` is an open-addressing table of
  // (hash bits << 32 | cell number + 1), 0 marking a free slot, its size a power of two.
  struct Grid {
    int exponent = 0;
    double scale = 1.0;  // 2^-exponent: coordinate to cell number
    bool single_cell = false;
    std::vector<std::uint32_t> next;
    std::vector<std::uint32_t> home;  // the cell of each entry (kNone: not placed)
    std::vector<Cell> cells;
    std::vector<std::uint64_t> slots;
  };

  std::vector<Entry> entries;
  std::vector<Grid> grids;
  // Grids of earlier pages, emptied, whose memory a new grid takes over: an index kept from page
  // to page (one per thread) does not grow its tables anew on every page.
  std::vector<Grid> spare_grids;
  // The grid that served the last query and its tolerance: a page's queries mostly repeat a few
  // text sizes. Forgotten whenever the list of grids changes.
  float last_tolerance = 0.0f;
  std::size_t last_grid = 0;

  // Empties the index; the memory of its grids is kept for the grids made next.
  void clear();
  // Adds an entry and returns its number; entries are numbered in the order they are added.
  std::uint32_t add(std::uint64_t key, float x, float y);

  // Calls visit(entry number) for every entry of `key` that may lie less than `tolerance` away
  // from (x, y) on both axes, along with some farther ones; within one cell in ascending order.
  // The visitor returns next, stop_cell (skip the rest of this cell) or forget (drop the entry
  // from this grid for good). Entries with a non-finite origin are never visited. `known` may
  // name an entry whose own cell, when the query looks at it, is taken without a lookup.
  template <class Visitor>
  void visit_near(std::uint64_t key, float x, float y, float tolerance, Visitor&& visit,
                  std::uint32_t known = kNone);

  // Implementation helpers.
  Grid& grid_for(float tolerance);
  Grid& choose_grid(float tolerance);
  static std::int32_t cell_number(double coordinate, double scale);
  static Cell* find_cell(Grid& grid, std::uint64_t key, std::int32_t cx, std::int32_t cy);
  static Cell* known_cell(Grid& grid, std::uint32_t entry, std::uint64_t key, std::int32_t cx,
                          std::int32_t cy);
  void insert(Grid& grid, std::uint32_t entry);
  // Empties a grid and keeps its memory for the next one made.
  void spare(Grid&& grid);
  // Drops the finer grids whose queries a new grid of cells 2^exponent serves as well.
  void retire_grids_served_by(int exponent);
};

inline std::int32_t PelCharPositionIndex::cell_number(double coordinate, double scale) {
  const double scaled = std::floor(coordinate * scale);
  const double limit = static_cast<double>(kCharIndexMaxCell);
  // Clamping keeps neighbours neighbours, so no entry within reach can be missed.
  return static_cast<std::int32_t>(std::clamp(scaled, -limit, limit));
}

inline PelCharPositionIndex::Cell* PelCharPositionIndex::known_cell(Grid& grid, std::uint32_t entry,
                                                                  std::uint64_t key,
                                                                  std::int32_t cx, std::int32_t cy) {
  if (entry >= grid.home.size() || grid.home[entry] == kNone) return nullptr;
  Cell& cell = grid.cells[grid.home[entry]];
  return cell.key == key && cell.cx == cx && cell.cy == cy ? &cell : nullptr;
}

template <class Visitor>
void PelCharPositionIndex::visit_near(std::uint64_t key, float x, float y, float tolerance,
                                      Visitor&& visit, std::uint32_t known) {
  if (!(tolerance > 0.0f) || !(x - x == 0.0f) || !(y - y == 0.0f)) return;
  Grid& grid = grid_for(tolerance);
  std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!grid.single_cell) {
    // A little wider than the tolerance, for the rounding of the caller's own comparison.
    const double reach = static_cast<double>(tolerance) * 1.01;
    x0 = cell_number(x - reach, grid.scale);
    x1 = cell_number(x + reach, grid.scale);
    y0 = cell_number(y - reach, grid.scale);
    y1 = cell_number(y + reach, grid.scale);
  }
  for (std::int32_t cx = x0; cx <= x1; ++cx) {
    for (std::int32_t cy = y0; cy <= y1; ++cy) {
      Cell* cell = known_cell(grid, known, key, cx, cy);
      if (cell == nullptr) cell = find_cell(grid, key, cx, cy);
      if (cell == nullptr) continue;
      std::uint32_t previous = kNone;
      for (std::uint32_t entry = cell->head; entry != kNone;) {
        const std::uint32_t following = grid.next[entry];
        const PelIndexVisit verdict = visit(entry);
        if (verdict == PelIndexVisit::forget) {
          (previous == kNone ? cell->head : grid.next[previous]) = following;
          if (cell->tail == entry) cell->tail = previous;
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
