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
  // The code points [text_start, text_end) of the whole text that the glyph's cluster stands
  // for; every code point of the text belongs to exactly one cluster.
  uint32_t text_start = 0;
  uint32_t text_end = 0;
  bool cluster_start = true;  // first glyph of its cluster in logical order
  // Ink above and below the baseline, in text-space units (offsets included); no ink for a
  // glyph without outline.
  bool has_ink = false;
  float ink_above = 0.0f;
  float ink_below = 0.0f;
};

// A font's own glyph of one character (the one its character map gives) and its advance in
// text-space units; gid 0 when the font maps no glyph to the character.
struct NominalGlyph {
  uint32_t gid = 0;
  float x_advance = 0.0f;
};

struct PlacedGlyph {
  uint32_t gid = 0;
  float x_advance = 0.0f;
  float y_advance = 0.0f;
  float x_offset = 0.0f;
  float y_offset = 0.0f;
  const std::string* resource_name = nullptr;
  FontSlot* slot = nullptr;
  // Set on the first glyph drawn of each cluster: the number of glyphs the cluster draws from
  // here on (in visual order) and the text they stand for together. 0 and empty on the others.
  uint32_t cluster_glyphs = 0;
  std::vector<uint32_t> text;
  bool right_to_left = false;  // drawn at a right-to-left level
  // On the first glyph of a right-to-left cluster of several characters: the nominal glyph of
  // each character of `text`, in the font the glyph was shaped with.
  std::vector<NominalGlyph> nominal_glyphs;
};

struct LaidOutLine {
  std::vector<PlacedGlyph> glyphs;  // visual order, left to right
  float width = 0.0f;
  // The highest ink above the baseline and the lowest below it, over the line's glyphs.
  bool has_ink = false;
  float ink_above = 0.0f;
  float ink_below = 0.0f;
};

// Held around every layout and every text measurement: the slots' FreeType faces and HarfBuzz
// fonts are shared by all threads of an insertion.
extern std::mutex shaping_mutex;

// Wrap width of a single-line item: only line feeds break.
inline constexpr float kNoWrapWidth = 1000000000.0f;

// Caller holds shaping_mutex. Records into the slots it shapes with the code points they draw
// and, for every glyph that alone draws a cluster, the cluster's text. A cluster is never split
// across lines.
std::vector<LaidOutLine> layout_text_lines(std::string_view text, FontSlotResolver resolver,
                                           float size, float wrap_width);

// `text` is the laid-out text as code points (the clusters' texts come from it); null leaves the
// clusters without text.
LaidOutLine build_visual_line(const std::vector<ShapedGlyph>& glyphs, float width,
                              const std::vector<char32_t>* text = nullptr);

}  // namespace PelExtract
