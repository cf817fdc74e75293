#pragma once
// Every depth, count and byte cap of the engine, one section per area.

#include <cstddef>
#include <cstdint>

namespace PelExtract {

// ---- Text page and bidirectional text ----

// Deepest explicit embedding level; an embedding that would go deeper is ignored.
inline constexpr int kBidiMaxExplicitLevel = 125;

// Cell coordinates of the character position index are clamped to +-this many cells, so that
// huge page coordinates cannot overflow the integer cell numbers.
inline constexpr std::int32_t kCharIndexMaxCell = std::int32_t{1} << 30;

// Grids (one per cell size) the character position index keeps at most; a query whose tolerance
// needs another cell size uses the next coarser grid.
inline constexpr std::size_t kCharIndexMaxGrids = 8;

}  // namespace PelExtract
