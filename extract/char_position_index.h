#pragma once
// Finds characters with a given key (a code point) whose origin lies
// near a point, without looking at every character of the page: entries sit in grid cells at
// least twice as large as the query tolerance, so a query looks at no more than 2 x 2 cells.
// They are kept at two to four times the tolerance: on a page drawn over and over, larger cells
// would hold many characters that every query walks.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "extract/append_array.h"
#include "extract/large_pages.h"
#include "pdf/limits.h"

namespace PelExtract {

inline constexpr std::size_t kCharIndexPrefetchCells = std::size_t{1} << 15;

enum class PelIndexVisit { next, stop_cell, forget };

struct PelCharPositionIndex {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct Entry {
    std::uint32_t key = 0;
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t tag = 0;  // the caller's own value, handed back with the entry
  };
  // Cell numbers are clamped well inside the range of int32: this one marks a free slot.
  static constexpr std::int32_t kFreeCell = std::numeric_limits<std::int32_t>::min();

  // One cell of one key, its entries linked in ascending order through Node::next. A cell stays
  // in the table when its entries are forgotten: the probes of other cells pass over it. The cell
  // holds its first entry's origin and tag as well: most cells hold one entry, and a query then
  // reads the table alone. Two cells fill one cache line.
  struct alignas(32) Cell {
    std::uint32_t key = 0;
    std::int32_t cx = kFreeCell;
    std::int32_t cy = 0;
    std::uint32_t head = kNone;
    std::uint32_t tail = kNone;
    float head_x = 0.0f;
    float head_y = 0.0f;
    std::uint32_t head_tag = 0;
  };
  // What a query needs of an entry, next to its link: a visit reads one place in memory.
  struct Node {
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t tag = 0;
    std::uint32_t next = kNone;
    // The entry's slot in the table when it was placed (kNone: not placed). Growing the table
    // leaves it as it was: a slot named is always checked against the cell's key and place.
    std::uint32_t cell = kNone;
  };
  // Entries in cells of side 2^exponent; the coarsest grid puts every entry of a key in one cell.
  // `table` holds the cells themselves (open addressing, linear probing, a power of two in size
  // and at most three quarters full), so that finding a cell mostly reads one place in memory.
  // Fuller tables would make probes long; emptier ones, on a page of many characters, cost
  // more in fresh memory than the probes they spare.
  struct Grid {
    int exponent = 0;
    double scale = 1.0;  // 2^-exponent: coordinate to cell number
    bool single_cell = false;
    PelAppendArray<Node> nodes;
    std::vector<Cell, PelLargePagesAllocator<Cell>> table;
    std::size_t cell_count = 0;
  };

  PelAppendArray<Entry> entries;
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
  std::uint32_t add(std::uint32_t key, float x, float y, std::uint32_t tag = 0);

  // Calls visit(entry number) -- or visit(entry number, node), where the visitor takes the
  // entry's Node too -- for every entry of `key` that may lie less than `tolerance` away from
  // (x, y) on both axes, along with some farther ones; within one cell in ascending order.
  // The visitor returns next, stop_cell (skip the rest of this cell) or forget (drop the entry
  // from this grid for good). Entries with a non-finite origin are never visited. `known` may
  // name an entry whose own cell, when the query looks at it, is taken without a lookup.
  template <class Visitor>
  void visit_near(std::uint32_t key, float x, float y, float tolerance, Visitor&& visit,
                  std::uint32_t known = kNone);
  // Asks for the cells a query of `key` at (x, y) with the last query's tolerance will read, so
  // that the queries of several characters wait for memory together.
  void prefetch_near(std::uint32_t key, float x, float y) const;
  // Whether the grid of the last query has outgrown the processor's caches.
  bool outgrows_caches() const {
    return last_tolerance != 0.0f && grids[last_grid].table.size() >= kCharIndexPrefetchCells;
  }

  // Implementation helpers.
  Grid& grid_for(float tolerance);
  Grid& choose_grid(float tolerance);
  // The cells a query of (x, y) with `tolerance` looks at, in a grid of more than one cell, each
  // asked for from memory at once: they lie far apart in the table.
  struct CellRange {
    std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  };
  static CellRange prefetch_cells(const Grid& grid, std::uint32_t key, float x, float y,
                                  float tolerance);
  static std::int32_t cell_number(double coordinate, double scale);
  static std::size_t cell_hash(std::uint32_t key, std::int32_t cx, std::int32_t cy);
  static Cell* find_cell(Grid& grid, std::uint32_t key, std::int32_t cx, std::int32_t cy);
  static Cell* known_cell(Grid& grid, std::uint32_t entry, std::uint32_t key, std::int32_t cx,
                          std::int32_t cy);
  void insert(Grid& grid, std::uint32_t entry);
  template <class Visitor>
  static void walk_cell(Grid& grid, Cell& cell, Visitor& visit);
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

inline std::size_t PelCharPositionIndex::cell_hash(std::uint32_t key, std::int32_t cx,
                                                   std::int32_t cy) {
  std::uint64_t h = std::uint64_t{key} * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32 |
        static_cast<std::uint32_t>(cy)) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0x165667B19E3779F9ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

inline PelCharPositionIndex::Cell* PelCharPositionIndex::find_cell(Grid& grid, std::uint32_t key,
                                                                   std::int32_t cx,
                                                                   std::int32_t cy) {
  if (grid.table.empty()) return nullptr;
  const std::size_t mask = grid.table.size() - 1;
  for (std::size_t i = cell_hash(key, cx, cy) & mask;; i = (i + 1) & mask) {
    Cell& cell = grid.table[i];
    if (cell.cx == kFreeCell) return nullptr;
    if (cell.key == key && cell.cx == cx && cell.cy == cy) return &cell;
  }
}

inline PelCharPositionIndex::Cell* PelCharPositionIndex::known_cell(Grid& grid, std::uint32_t entry,
                                                                  std::uint32_t key,
                                                                  std::int32_t cx, std::int32_t cy) {
  if (entry >= grid.nodes.size() || grid.nodes[entry].cell >= grid.table.size()) return nullptr;
  Cell& cell = grid.table[grid.nodes[entry].cell];
  return cell.key == key && cell.cx == cx && cell.cy == cy ? &cell : nullptr;
}

template <class Visitor>
void PelCharPositionIndex::visit_near(std::uint32_t key, float x, float y, float tolerance,
                                      Visitor&& visit, std::uint32_t known) {
  if (!(tolerance > 0.0f) || !(x - x == 0.0f) || !(y - y == 0.0f)) return;
  Grid& grid = grid_for(tolerance);
  if (grid.table.empty()) return;
  CellRange cells;
  if (!grid.single_cell) cells = prefetch_cells(grid, key, x, y, tolerance);
  const auto [x0, x1, y0, y1] = cells;
  // The cells first, then the further entries of those that hold several asked for at once:
  // on a large page each is a read from memory, and the walks below would otherwise wait for
  // them one after another. The walks keep the order of the cells.
  constexpr std::size_t kGathered = 9;
  Cell* gathered[kGathered];
  std::size_t count = 0;
  for (std::int32_t cx = x0; cx <= x1; ++cx) {
    for (std::int32_t cy = y0; cy <= y1; ++cy) {
      Cell* cell = known_cell(grid, known, key, cx, cy);
      if (cell == nullptr) cell = find_cell(grid, key, cx, cy);
      if (cell == nullptr || cell->head == kNone) continue;
      if (count == kGathered) {
        for (Cell* held : gathered) walk_cell(grid, *held, visit);
        count = 0;
      }
      if (cell->head != cell->tail) __builtin_prefetch(&grid.nodes[cell->head]);
      gathered[count++] = cell;
    }
  }
  for (std::size_t i = 0; i < count; ++i) walk_cell(grid, *gathered[i], visit);
}

inline PelCharPositionIndex::CellRange PelCharPositionIndex::prefetch_cells(
    const Grid& grid, std::uint32_t key, float x, float y, float tolerance) {
  // A little wider than the tolerance, for the rounding of the caller's own comparison.
  const double reach = static_cast<double>(tolerance) * 1.01;
  const CellRange cells{cell_number(x - reach, grid.scale), cell_number(x + reach, grid.scale),
                        cell_number(y - reach, grid.scale), cell_number(y + reach, grid.scale)};
  const std::size_t mask = grid.table.size() - 1;
  for (std::int32_t cx = cells.x0; cx <= cells.x1; ++cx) {
    for (std::int32_t cy = cells.y0; cy <= cells.y1; ++cy) {
      __builtin_prefetch(&grid.table[cell_hash(key, cx, cy) & mask]);
    }
  }
  return cells;
}

inline void PelCharPositionIndex::prefetch_near(std::uint32_t key, float x, float y) const {
  if (last_tolerance == 0.0f || !(x - x == 0.0f) || !(y - y == 0.0f)) return;
  const Grid& grid = grids[last_grid];
  if (!grid.table.empty() && !grid.single_cell) prefetch_cells(grid, key, x, y, last_tolerance);
}

template <class Visitor>
void PelCharPositionIndex::walk_cell(Grid& grid, Cell& cell, Visitor& visit) {
  std::uint32_t previous = kNone;
  for (std::uint32_t entry = cell.head; entry != kNone;) {
    // The first entry is read from the cell; the last one links to nothing.
    const std::uint32_t following = entry == cell.tail ? kNone : grid.nodes[entry].next;
    Node first;
    const Node* node = &grid.nodes[entry];
    if (entry == cell.head) {
      first = {cell.head_x, cell.head_y, cell.head_tag, following,
               static_cast<std::uint32_t>(&cell - grid.table.data())};
      node = &first;
    }
    PelIndexVisit verdict;
    if constexpr (std::is_invocable_v<Visitor&, std::uint32_t, const Node&>) {
      verdict = visit(entry, *node);
    } else {
      verdict = visit(entry);
    }
    if (verdict == PelIndexVisit::forget) {
      if (previous == kNone) {
        cell.head = following;
        if (following != kNone) {
          const Node& next = grid.nodes[following];
          cell.head_x = next.x;
          cell.head_y = next.y;
          cell.head_tag = next.tag;
        }
      } else {
        grid.nodes[previous].next = following;
      }
      if (cell.tail == entry) cell.tail = previous;
    } else {
      previous = entry;
      if (verdict == PelIndexVisit::stop_cell) break;
    }
    entry = following;
  }
}

}  // namespace PelExtract
