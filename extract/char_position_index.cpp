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

bool is_finite(float v) { return v - v == 0.0f; }

std::size_t cell_hash(std::uint64_t key, std::int32_t cx, std::int32_t cy) {
  std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
  h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32 |
        static_cast<std::uint32_t>(cy)) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0x165667B19E3779F9ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// The slot holding (key, cx, cy), or the empty slot where it belongs.
PelCharPositionIndex::Cell& slot_of(std::vector<PelCharPositionIndex::Cell>& cells,
                                    std::uint64_t key, std::int32_t cx, std::int32_t cy) {
  const std::size_t mask = cells.size() - 1;
  for (std::size_t i = cell_hash(key, cx, cy) & mask;; i = (i + 1) & mask) {
    PelCharPositionIndex::Cell& cell = cells[i];
    if (cell.head == PelCharPositionIndex::kUnused || (cell.key == key && cell.cx == cx && cell.cy == cy)) return cell;
  }
}

void grow_cells(PelCharPositionIndex::Grid& grid) {
  std::vector<PelCharPositionIndex::Cell> old = std::move(grid.cells);
  grid.cells.assign(std::max(kInitialCells, old.size() * 2), {});
  for (const PelCharPositionIndex::Cell& cell : old) {
    if (cell.head != PelCharPositionIndex::kUnused) slot_of(grid.cells, cell.key, cell.cx, cell.cy) = cell;
  }
}

}  // namespace

std::int32_t PelCharPositionIndex::cell_number(double coordinate, int exponent) {
  const double scaled = std::floor(std::ldexp(coordinate, -exponent));
  const double limit = static_cast<double>(kCharIndexMaxCell);
  // Clamping keeps neighbours neighbours, so no entry within reach can be missed.
  return static_cast<std::int32_t>(std::clamp(scaled, -limit, limit));
}

PelCharPositionIndex::Cell* PelCharPositionIndex::find_cell(Grid& grid, std::uint64_t key,
                                                            std::int32_t cx, std::int32_t cy) {
  if (grid.cells.empty()) return nullptr;
  Cell& cell = slot_of(grid.cells, key, cx, cy);
  return cell.head != kUnused ? &cell : nullptr;
}

void PelCharPositionIndex::clear() {
  entries.clear();
  grids.clear();
}

std::uint32_t PelCharPositionIndex::add(std::uint64_t key, float x, float y) {
  const auto number = static_cast<std::uint32_t>(entries.size());
  entries.push_back({key, x, y});
  for (Grid& grid : grids) insert(grid, number);
  return number;
}

void PelCharPositionIndex::insert(Grid& grid, std::uint32_t number) {
  if (grid.next.size() <= number) grid.next.resize(number + 1, kNone);
  const Entry& entry = entries[number];
  if (!is_finite(entry.x) || !is_finite(entry.y)) return;
  if ((grid.cells_used + 1) * 2 > grid.cells.size()) grow_cells(grid);
  std::int32_t cx = 0;
  std::int32_t cy = 0;
  if (!grid.single_cell) {
    cx = cell_number(entry.x, grid.exponent);
    cy = cell_number(entry.y, grid.exponent);
  }
  Cell& cell = slot_of(grid.cells, entry.key, cx, cy);
  if (cell.head == kUnused) {
    cell = {entry.key, cx, cy, kNone, kNone};
    ++grid.cells_used;
  }
  if (cell.tail == kNone) {
    cell.head = number;
  } else {
    grid.next[cell.tail] = number;
  }
  cell.tail = number;
}

PelCharPositionIndex::Grid& PelCharPositionIndex::grid_for(float tolerance) {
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
  if (grids.size() + 1 >= kCharIndexMaxGrids && !unbounded) {
    if (coarser != nullptr) return *coarser;
    exponent = kSingleCellExponent;  // the last grid left must serve every query
  }
  Grid& grid = grids.emplace_back();
  grid.exponent = exponent;
  grid.single_cell = exponent == kSingleCellExponent;
  grid.next.reserve(entries.size());
  for (std::uint32_t number = 0; number < entries.size(); ++number) insert(grid, number);
  return grid;
}

}  // namespace PelExtract
