// Embedded font programs kept, while one set of font resources is collected, between the
// collector that reads a font's built-in encoding and the one that measures its widths, so that
// each program is decoded once for both. Per thread and per collection: nothing outlives it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace PelExtract {

// Opens a collection on this thread for its lifetime; nested ones join the outermost, which
// drops whatever is still held when it ends. Outside a collection nothing is held.
struct PelFontProgramHolding {
  PelFontProgramHolding();
  ~PelFontProgramHolding();
  PelFontProgramHolding(const PelFontProgramHolding&) = delete;
  PelFontProgramHolding& operator=(const PelFontProgramHolding&) = delete;
};

// Keeps a copy of the decoded program of object `number` when a collection is open.
void hold_font_program(std::int32_t number, const std::vector<std::uint8_t>& bytes);

// The program held for object `number`, no longer held afterwards; none when nothing is held.
std::optional<std::vector<std::uint8_t>> take_held_font_program(std::int32_t number);

}  // namespace PelExtract
