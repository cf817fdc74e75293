#pragma once
// Line layout: bidi levels, script runs, font slots per piece, HarfBuzz shaping, line breaking at
// a wrap width and visual reordering of each line.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "insert_text/font_matching.h"

namespace PelExtract {

struct ShapedGlyph {
  uint32_t gid = 0;
  float x_advance = 0.0f;
  float y_advance = 0.0f;
  float x_offset = 0.0f;
  float y_offset = 0.0f;
  int32_t level = 0;
  uint32_t cluster = 0;  // index of the cluster's first code point in the whole text
  const std::string* resource_name = nullptr;
  FontSlot* slot = nullptr;
  // The code points this glyph stands for here, by the rule that records glyph_unicodes; they
  // differ from the font's recording when one glyph draws several characters (the missing glyph
  // above all).
  std::vector<uint32_t> code_points;
};

struct PlacedGlyph {
  uint32_t gid = 0;
  float x_advance = 0.0f;
  float y_advance = 0.0f;
  float x_offset = 0.0f;
  float y_offset = 0.0f;
  const std::string* resource_name = nullptr;
  FontSlot* slot = nullptr;
  std::vector<uint32_t> code_points;  // as in ShapedGlyph
};

struct LaidOutLine {
  std::vector<PlacedGlyph> glyphs;  // visual order, left to right
  float width = 0.0f;
};

// Held around every layout and every text measurement: the slots' FreeType faces and HarfBuzz
// fonts are shared by all threads of an insertion.
extern std::mutex shaping_mutex;

// Wrap width of a single-line item: only line feeds break.
inline constexpr float kNoWrapWidth = 1000000000.0f;

// Caller holds shaping_mutex. Records glyph code points into the slots it shapes with.
std::vector<LaidOutLine> layout_text_lines(std::string_view text, FontSlotResolver resolver,
                                           float size, float wrap_width);

LaidOutLine build_visual_line(const std::vector<ShapedGlyph>& glyphs, float width);

}  // namespace PelExtract
