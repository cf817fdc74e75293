/*
 * Keeps decoded font programs on each thread, by object number, while at least one
 * PelFontProgramHolding is alive. Constructor and destructor count the open collections,
 * hold_font_program stores a copy only inside one, and take_held_font_program moves a program out
 * and erases it, so a held program is handed out at most once.
 */
#include "pdf_fonts/held_font_programs.h"

#include <unordered_map>
#include <utility>

namespace PelExtract {
namespace {

// Programs are keyed by object number alone: one collection reads one document.
struct HeldPrograms {
  int open_collections = 0;
  std::unordered_map<std::int32_t, std::vector<std::uint8_t>> programs;
};

HeldPrograms& held_programs() {
  thread_local HeldPrograms held;
  return held;
}

}  // namespace

PelFontProgramHolding::PelFontProgramHolding() { ++held_programs().open_collections; }

PelFontProgramHolding::~PelFontProgramHolding() {
  HeldPrograms& held = held_programs();
  // Only the outermost collection's end clears the map, dropping programs that no caller took.
  if (--held.open_collections == 0) held.programs.clear();
}

void hold_font_program(std::int32_t number, const std::vector<std::uint8_t>& bytes) {
  HeldPrograms& held = held_programs();
  if (held.open_collections == 0 || bytes.empty()) return;
  // Holding the same number again replaces the bytes held before.
  held.programs.insert_or_assign(number, bytes);
}

std::optional<std::vector<std::uint8_t>> take_held_font_program(std::int32_t number) {
  HeldPrograms& held = held_programs();
  const auto found = held.programs.find(number);
  if (found == held.programs.end()) return std::nullopt;
  std::vector<std::uint8_t> bytes = std::move(found->second);
  held.programs.erase(found);
  return bytes;
}

}  // namespace PelExtract
