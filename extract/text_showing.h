#pragma once
// Text showing: the bytes of one shown string become character codes, glyph matrices and code
// points, handed to the text-page builder directly or through ActualText matching.

#include <cstdint>
#include <span>
#include <vector>

#include "extract/content_run.h"

namespace PelExtract {

// One character code of a shown string, held until the whole string is read.
struct PelPendingGlyph {
  int32_t code_point = 0;  // the first code point of the code's mapping
  // The further code points of the mapping: `extra_count` entries of the string's shared list
  // from `extra_first`, so that a glyph needs no allocation of its own.
  uint32_t extra_first = 0;
  uint32_t extra_count = 0;
  float width = 0.0f;  // advance handed to the builder, in em
  PelMatrix matrix{};
  bool outside_clip = false;
};

// The pending glyphs of one shown string and the further code points they share.
struct PelPendingString {
  std::vector<PelPendingGlyph> glyphs;
  std::vector<uint32_t> extra_code_points;
};

void show_text_string(PelContentRun& run, std::span<const uint8_t> bytes);

// True when the box of a glyph lies wholly outside `clip` (touching counts as outside).
bool glyph_outside_clip(const PelMatrix& matrix, float width, int32_t vertical, float ascent,
                        float descent, const PelBox& clip);
// The same test on the glyph's box alone, without the shortcut for an origin inside the clip.
bool glyph_box_outside_clip(const PelMatrix& matrix, float width, int32_t vertical, float ascent,
                            float descent, const PelBox& clip);

// The box of a glyph in page space, from its baseline between origin and advance and from its
// ascent and descent across it; false for a degenerate matrix.
bool glyph_box(const PelMatrix& matrix, float width, int32_t vertical, float ascent, float descent,
               PelBox& box);

// The code points from 1 to U+10FFFF that are not surrogates; the raw code alone when none is
// left.
std::vector<uint32_t> sanitize_unicode_mapping(int32_t raw_code,
                                               const std::vector<uint32_t>& code_points);
// The same on the code points of `code_points` from index `first` on, in place: what the text
// path applies to each code's mapping.
void sanitize_unicode_mapping_from(int32_t raw_code, std::vector<uint32_t>& code_points,
                                   size_t first);

// The code point that reaches a character record: U+FFFD for 0, surrogates and values beyond
// U+10FFFF.
int32_t sanitize_code_point(int64_t code_point);

// Sends one code point to the builder with the current font, style, colour and bidi flag.
void emit_glyph_char(PelContentRun& run, int64_t code_point, float width, const PelMatrix& matrix,
                     bool primary);

// The glyph matrix at the current text position (horizontal form), in page space.
PelMatrix current_text_glyph_matrix(const PelGraphicsState& state);

}  // namespace PelExtract
