// What the substitute programs of fonts without their own measure as: ascent, descent and the
// advance of every glyph. Those files never change while the process runs, and measuring one
// loads every glyph it holds (milliseconds each time), so each is measured once per process and
// its figures shared, read-only, by every document and thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace PelExtract {

struct PelSubstituteProgramMetrics {
  std::string path;  // the file measured
  // In em, as measure_face_ascent_descent gives them.
  float ascent = 0.0f;
  float descent = 0.0f;
  // Unscaled advance of each glyph in em, by glyph index; NaN where the glyph does not load.
  std::vector<float> advances;
  // The first glyph of each name, as FreeType finds a glyph by its name.
  std::unordered_map<std::string, std::uint32_t> glyphs_by_name;

  // Glyph index of `name`, 0 for none.
  std::uint32_t glyph_named(const std::string& name) const;
  // The advance of `glyph` in em; false when it is out of range or does not load.
  bool advance_of(std::uint32_t glyph, float* advance) const;
};

// The figures of the first of `paths` that FreeType opens, measured on the first call that asks
// for that file; null when none opens.
std::shared_ptr<const PelSubstituteProgramMetrics> substitute_program_metrics(
    const std::vector<std::string>& paths);

// Substitute programs measured in this process so far.
std::uint64_t substitute_program_measurement_count();

}  // namespace PelExtract
