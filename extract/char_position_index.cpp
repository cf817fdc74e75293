#include "extract/char_position_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdf/limits.h"

namespace PelExtract {
namespace {

bool is_finite(float v) { return v - v == 0.0f; }

std::int64_t cell_number(float coordinate, int exponent) {
  const double scaled = std::floor(std::ldexp(static_cast<double>(coordinate), -exponent));
  const double limit = static_cast<double>(kCharIndexMaxCell);
  // Clamping keeps neighbours neighbours, so no entry within reach can be missed.
  return static_cast<std::int64_t>(std::clamp(scaled, -limit, limit));
}

}  // namespace

std::size_t PelCharPositionIndex::CellKeyHash::operator()(const CellKey& k) const {
  std::uint64_t h = k.key * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(k.cx) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(k.cy) + 0x85157AF5ull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h ^ (h >> 29));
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

PelCharPositionIndex::CellKey PelCharPositionIndex::cell_of(const Grid& grid, std::uint64_t key,
                                                            float x, float y) const {
  if (grid.single_cell) return {key, 0, 0};
  return {key, cell_number(x, grid.exponent), cell_number(y, grid.exponent)};
}

void PelCharPositionIndex::insert(Grid& grid, std::uint32_t number) {
  if (grid.next.size() <= number) grid.next.resize(number + 1, kNone);
  const Entry& entry = entries[number];
  if (!is_finite(entry.x) || !is_finite(entry.y)) return;
  Cell& cell = grid.cells[cell_of(grid, entry.key, entry.x, entry.y)];
  if (cell.tail == kNone) {
    cell.head = number;
  } else {
    grid.next[cell.tail] = number;
  }
  cell.tail = number;
}

PelCharPositionIndex::Grid& PelCharPositionIndex::grid_for(float tolerance) {
  // Cells of at least twice the tolerance: float rounding in the caller's own test cannot reach
  // past the neighbouring cells.
  const bool unbounded = !is_finite(tolerance) || tolerance > std::ldexp(1.0f, 100);
  int exponent = std::numeric_limits<int>::max();
  if (!unbounded) {
    std::frexp(tolerance, &exponent);
    exponent += 1;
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
    exponent = std::numeric_limits<int>::max();  // the last grid left must hold every query
    for (Grid& grid : grids) {
      if (grid.single_cell) return grid;
    }
  }
  Grid& grid = grids.emplace_back();
  grid.exponent = exponent;
  grid.single_cell = exponent == std::numeric_limits<int>::max();
  grid.next.reserve(entries.size());
  for (std::uint32_t number = 0; number < entries.size(); ++number) insert(grid, number);
  return grid;
}

}  // namespace PelExtract
