#include "extract/char_position_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "pdf/limits.h"

namespace PelExtract {
namespace {

constexpr int kSingleCellExponent = std::numeric_limits<int>::max();
constexpr std::size_t kInitialCells = 64;
constexpr int kCellExponentAboveTolerance = 1;
// How much coarser than the query's own an existing grid may be and still serve it.
constexpr int kCellExponentSlack = 1;

bool is_finite(float v) { return v - v == 0.0f; }

// The slot holding (key, cx, cy), or the free slot where it belongs.
std::size_t slot_of(const PelCharPositionIndex::Grid& grid, std::uint32_t key, std::int32_t cx,
                    std::int32_t cy) {
  const std::size_t mask = grid.table.size() - 1;
  for (std::size_t i = PelCharPositionIndex::cell_hash(key, cx, cy) & mask;; i = (i + 1) & mask) {
    const PelCharPositionIndex::Cell& cell = grid.table[i];
    if (cell.cx == PelCharPositionIndex::kFreeCell) return i;
    if (cell.key == key && cell.cx == cx && cell.cy == cy) return i;
  }
}

// Doubles the table; every cell moves. Its entries keep naming the slot they were placed in:
// telling each of them would read every entry of a large page from memory once more.
void grow_table(PelCharPositionIndex::Grid& grid) {
  std::vector<PelCharPositionIndex::Cell, PelLargePagesAllocator<PelCharPositionIndex::Cell>> old(
      std::max(kInitialCells, grid.table.size() * 2));
  old.swap(grid.table);
  // Every cell moves anywhere in the new table: the slots of those a few cells ahead are asked
  // for while this one is placed.
  constexpr std::size_t kAhead = 16;
  const std::size_t mask = grid.table.size() - 1;
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (i + kAhead < old.size() && old[i + kAhead].cx != PelCharPositionIndex::kFreeCell) {
      const PelCharPositionIndex::Cell& ahead = old[i + kAhead];
      __builtin_prefetch(
          &grid.table[PelCharPositionIndex::cell_hash(ahead.key, ahead.cx, ahead.cy) & mask], 1);
    }
    const PelCharPositionIndex::Cell& cell = old[i];
    if (cell.cx == PelCharPositionIndex::kFreeCell) continue;
    grid.table[slot_of(grid, cell.key, cell.cx, cell.cy)] = cell;
  }
}

}  // namespace

void PelCharPositionIndex::clear() {
  entries.clear();
  for (Grid& grid : grids) spare(std::move(grid));
  grids.clear();
  last_tolerance = 0.0f;
}

void PelCharPositionIndex::spare(Grid&& grid) {
  // Only the slots this page used are freed where they are few: a table once grown for a large
  // page costs a small page nothing. An entry placed before the table grew names its old slot:
  // when the slots named miss a cell, every slot is looked at.
  std::size_t freed = 0;
  if (grid.cell_count * 4 < grid.table.size()) {
    for (const Node& node : grid.nodes) {
      if (node.cell >= grid.table.size() || grid.table[node.cell].cx == kFreeCell) continue;
      grid.table[node.cell] = Cell{};
      ++freed;
    }
  }
  if (freed != grid.cell_count) std::fill(grid.table.begin(), grid.table.end(), Cell{});
  grid.cell_count = 0;
  grid.nodes.clear();
  spare_grids.push_back(std::move(grid));
}

void PelCharPositionIndex::retire_grids_served_by(int exponent) {
  // A page whose larger text comes after its smaller text would otherwise keep both grids and
  // insert every later character twice.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < grids.size(); ++i) {
    if (grids[i].exponent < exponent && grids[i].exponent + kCellExponentSlack >= exponent) {
      spare(std::move(grids[i]));
    } else {
      if (kept != i) grids[kept] = std::move(grids[i]);
      ++kept;
    }
  }
  grids.resize(kept);
}

std::uint32_t PelCharPositionIndex::add(std::uint32_t key, float x, float y, std::uint32_t tag) {
  const auto number = static_cast<std::uint32_t>(entries.size());
  entries.push_back({key, x, y, tag});
  for (Grid& grid : grids) insert(grid, number);
  return number;
}

void PelCharPositionIndex::insert(Grid& grid, std::uint32_t number) {
  const Entry& entry = entries[number];
  if (grid.nodes.size() <= number) grid.nodes.resize(number + 1);
  Node& node = grid.nodes[number];
  node = {entry.x, entry.y, entry.tag, kNone, kNone};
  if (!is_finite(entry.x) || !is_finite(entry.y)) return;
  if ((grid.cell_count + 1) * 4 > grid.table.size() * 3) grow_table(grid);
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  if (!grid.single_cell) {
    cx = cell_number(entry.x, grid.scale);
    cy = cell_number(entry.y, grid.scale);
  }
  const std::size_t slot = slot_of(grid, entry.key, cx, cy);
  Cell& cell = grid.table[slot];
  if (cell.cx == kFreeCell) {
    cell = {entry.key, cx, cy, kNone, kNone, 0.0f, 0.0f, 0};
    ++grid.cell_count;
  }
  grid.nodes[number].cell = static_cast<std::uint32_t>(slot);
  if (cell.tail == kNone) {
    cell.head = number;
    cell.head_x = entry.x;
    cell.head_y = entry.y;
    cell.head_tag = entry.tag;
  } else {
    grid.nodes[cell.tail].next = number;
  }
  cell.tail = number;
}

PelCharPositionIndex::Grid& PelCharPositionIndex::grid_for(float tolerance) {
  // Positive tolerances only reach here; 0 marks no query served yet.
  if (tolerance == last_tolerance) return grids[last_grid];
  Grid& grid = choose_grid(tolerance);
  last_tolerance = tolerance;
  last_grid = static_cast<std::size_t>(&grid - grids.data());
  return grid;
}

PelCharPositionIndex::Grid& PelCharPositionIndex::choose_grid(float tolerance) {
  // Cells of 2 to 4 times the tolerance: a query box looks at 2 x 2 cells at most.
  const bool unbounded = !is_finite(tolerance) || tolerance > std::ldexp(1.0f, 100);
  int exponent = kSingleCellExponent;
  if (!unbounded) {
    std::frexp(tolerance, &exponent);
    exponent += kCellExponentAboveTolerance;
  }
  Grid* coarser = nullptr;
  for (Grid& grid : grids) {
    if (grid.exponent == exponent) return grid;
    if (grid.exponent > exponent && (coarser == nullptr || grid.exponent < coarser->exponent)) {
      coarser = &grid;
    }
  }
  // A grid of somewhat larger cells serves the query as well (it only looks at a few more
  // entries) and spares every later entry an insert into one more grid: pages that mix text
  // sizes mostly keep one grid.
  if (coarser != nullptr && !unbounded && coarser->exponent <= exponent + kCellExponentSlack) return *coarser;
  if (grids.size() + 1 >= kCharIndexMaxGrids && !unbounded) {
    if (coarser != nullptr) return *coarser;
    exponent = kSingleCellExponent;  // the last grid left must serve every query
  }
  if (!unbounded) retire_grids_served_by(exponent);
  last_tolerance = 0.0f;
  Grid& grid = grids.emplace_back();
  if (!spare_grids.empty()) {
    grid = std::move(spare_grids.back());
    spare_grids.pop_back();
  }
  grid.exponent = exponent;
  grid.scale = 1.0;
  grid.single_cell = exponent == kSingleCellExponent;
  if (!grid.single_cell) grid.scale = std::ldexp(1.0, -exponent);
  grid.nodes.reserve(entries.size());
  for (std::uint32_t number = 0; number < entries.size(); ++number) insert(grid, number);
  return grid;
}

}  // namespace PelExtract
