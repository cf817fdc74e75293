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
constexpr int kCellExponentAboveTolerance = 4;
// How much coarser than the query's own an existing grid may be and still serve it.
constexpr int kCellExponentSlack = 1;

bool is_finite(float v) { return v - v == 0.0f; }

std::uint64_t mix(std::uint64_t key, std::int32_t a, std::int32_t b) {
  std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 |
        static_cast<std::uint32_t>(b)) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0x165667B19E3779F9ull;
  return h ^ (h >> 29);
}

// Where a cell's search starts, and bits of its hash kept in its slot so that most mismatches
// are seen without reading the cell.
struct CellHash {
  std::size_t home;
  std::uint32_t bits;
};

CellHash hash_cell(std::uint64_t key, std::int32_t cx, std::int32_t cy) {
  const std::uint64_t h = mix(key, cx, cy);
  return {static_cast<std::size_t>(h), static_cast<std::uint32_t>(h >> 32)};
}

// The slot holding (key, cx, cy), or the free slot where it belongs.
std::uint64_t& slot_of(PelCharPositionIndex::Grid& grid, const CellHash& hash, std::uint64_t key,
                       std::int32_t cx, std::int32_t cy) {
  const std::size_t mask = grid.slots.size() - 1;
  for (std::size_t i = hash.home & mask;; i = (i + 1) & mask) {
    std::uint64_t& slot = grid.slots[i];
    if (slot == 0) return slot;
    if (static_cast<std::uint32_t>(slot >> 32) != hash.bits) continue;
    const PelCharPositionIndex::Cell& cell = grid.cells[(slot & 0xFFFFFFFFu) - 1];
    if (cell.key == key && cell.cx == cx && cell.cy == cy) return slot;
  }
}

std::uint64_t slot_value(const CellHash& hash, std::size_t cell_number) {
  return static_cast<std::uint64_t>(hash.bits) << 32 | (cell_number + 1);
}

void grow_slots(PelCharPositionIndex::Grid& grid) {
  grid.slots.assign(std::max(kInitialCells, grid.slots.size() * 2), 0);
  for (std::size_t number = 0; number < grid.cells.size(); ++number) {
    const PelCharPositionIndex::Cell& cell = grid.cells[number];
    const CellHash hash = hash_cell(cell.key, cell.cx, cell.cy);
    slot_of(grid, hash, cell.key, cell.cx, cell.cy) = slot_value(hash, number);
  }
}

}  // namespace

PelCharPositionIndex::Cell* PelCharPositionIndex::find_cell(Grid& grid, std::uint64_t key,
                                                            std::int32_t cx, std::int32_t cy) {
  if (grid.slots.empty()) return nullptr;
  const std::uint64_t slot = slot_of(grid, hash_cell(key, cx, cy), key, cx, cy);
  return slot != 0 ? &grid.cells[(slot & 0xFFFFFFFFu) - 1] : nullptr;
}

void PelCharPositionIndex::clear() {
  entries.clear();
  for (Grid& grid : grids) spare(std::move(grid));
  grids.clear();
  last_tolerance = 0.0f;
}

void PelCharPositionIndex::spare(Grid&& grid) {
  grid.next.clear();
  grid.home.clear();
  grid.cells.clear();
  std::fill(grid.slots.begin(), grid.slots.end(), 0);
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

std::uint32_t PelCharPositionIndex::add(std::uint64_t key, float x, float y) {
  const auto number = static_cast<std::uint32_t>(entries.size());
  entries.push_back({key, x, y});
  for (Grid& grid : grids) insert(grid, number);
  return number;
}

void PelCharPositionIndex::insert(Grid& grid, std::uint32_t number) {
  if (grid.next.size() <= number) {
    grid.next.resize(number + 1, kNone);
    grid.home.resize(number + 1, kNone);
  }
  const Entry& entry = entries[number];
  if (!is_finite(entry.x) || !is_finite(entry.y)) return;
  if ((grid.cells.size() + 1) * 2 > grid.slots.size()) grow_slots(grid);
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  if (!grid.single_cell) {
    cx = cell_number(entry.x, grid.scale);
    cy = cell_number(entry.y, grid.scale);
  }
  const CellHash hash = hash_cell(entry.key, cx, cy);
  std::uint64_t& slot = slot_of(grid, hash, entry.key, cx, cy);
  if (slot == 0) {
    slot = slot_value(hash, grid.cells.size());
    grid.cells.push_back({entry.key, cx, cy, kNone, kNone});
  }
  grid.home[number] = static_cast<std::uint32_t>((slot & 0xFFFFFFFFu) - 1);
  Cell& cell = grid.cells[grid.home[number]];
  if (cell.tail == kNone) {
    cell.head = number;
  } else {
    grid.next[cell.tail] = number;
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
  // Cells of 8 to 16 times the tolerance: a query box seldom leaves its cell.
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
  grid.next.reserve(entries.size());
  grid.home.reserve(entries.size());
  for (std::uint32_t number = 0; number < entries.size(); ++number) insert(grid, number);
  return grid;
}

}  // namespace PelExtract
