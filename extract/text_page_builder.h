#pragma once
// Builds the text page of one page extraction: receives code points in content order with their
// glyph matrices and style and places them into lines and blocks.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "extract/append_array.h"
#include "extract/char_position_index.h"
#include "extract/near_origins.h"
#include "extract/text_page.h"

namespace PelExtract {

// a, b, c, d, e, f: the glyph's rendering matrix; e, f is its origin in page space.
using PelGlyphMatrix = std::array<float, 6>;

struct PelStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A line of the builder's blocks (-1: none).
struct PelLineSlot {
  std::int32_t block = -1;
  std::int32_t line = -1;
};

// Where a character record sits in the builder's blocks.
struct PelCharSlot {
  std::int32_t block = -1;
  std::int32_t line = -1;
  std::int32_t index = -1;
};

// A repeat found while building: the earlier character (an entry of the duplicate index) takes
// `color` and is marked bold, or a space takes its neighbour's boldness (`neighbour` -1 the
// character before it, +1 the one after, 0 none).
struct PelPendingRepeat {
  std::uint32_t entry = 0;
  std::int32_t color = 0;
  std::int32_t neighbour = 0;
  bool space = false;
};

// The font, style and metrics of a shown glyph, as text showing hands them to the builder with
// each of its code points.
struct PelGlyphStyle {
  std::string_view font;
  const PelFontName* font_name = nullptr;  // `font` as a shared name, when the caller keeps one
  float font_size = 0.0f;
  std::int32_t color = 0;  // 0xRRGGBB
  bool bold = false;
  bool italic = false;
  bool serif = false;
  bool monospace = false;
  std::int32_t vertical = 0;  // 1 for a font that writes vertically
  float ascent = 0.0f;
  float descent = 0.0f;
  std::int32_t rtl = 0;  // bit 0 set for right-to-left text; negative when unknown
  std::uint32_t replacement_span = 0;  // see PelCharRecord
};

struct PelTextPageBuilder {
  // Options.
  bool no_generated_spaces = false;
  bool preserve_ligatures = false;
  bool preserve_whitespace = false;
  bool merge_duplicates = true;
  bool dehyphenate = true;

  // State.
  float page_width = 0.0f;
  float page_height = 0.0f;
  std::vector<PelBlockRecord> blocks;
  // Indices into `blocks` (-1: none); looked up again at the start of every placement.
  std::int32_t current_block = -1;
  std::int32_t current_line = -1;
  PelLineSlot last_char_line;  // the line that received the last placed character
  std::int32_t last_code = 32;
  std::int32_t last_bidi = 0;
  PelPoint last_end{};
  PelPoint last_origin{};
  std::uint32_t last_replacement_span = 0;
  // The placement geometry of the last glyph (height and unit direction) and what it came from:
  // glyphs of one run share their matrix's scale and their font's metrics.
  struct GlyphGeometry {
    std::array<float, 7> from{};  // a, b, c, d, ascent, descent, font size
    std::int32_t wmode = -1;      // -1: none yet
    float em = 0.0f;
    float h = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    float touching = 0.0f;  // the gap below which two glyphs touch, in glyph heights
  } last_geometry;
  PelPoint line_start{};
  bool line_starts_with_bullet = false;
  bool dropped_duplicate = true;

  // Every character placed, by code point and origin: the first test for repeats. Pages seldom
  // draw a glyph twice, so the index below is built only once this test finds a character near
  // another of the same code point; from then on the index alone is asked.
  PelNearOrigins near_origins;
  // Whether two characters that the duplicate pass compares (no spaces) came close: without, the
  // finished page holds no repeats and the pass is skipped.
  bool origins_came_close = false;
  // The tolerance of the first character compared (0: none yet), and whether another differed.
  float compared_tolerance = 0.0f;
  bool mixed_tolerances = false;
  // The code point and origin of the last search of the index that found no repeat and saw
  // every character it had to: its answer to whether anything came close holds for that
  // character when it is placed there.
  bool pair_checked = false;
  std::int32_t checked_code = 0;
  PelPoint checked_origin{};
  // Every character placed, by code point, for duplicate merging; entry n is the n-th character
  // in stored order, its tag the number of its font in font_ids. Built on the first possible
  // repeat.
  bool duplicate_index_built = false;
  PelCharPositionIndex duplicate_index;
  PelAppendArray<PelCharSlot> indexed_slots;
  std::unordered_map<std::string, std::uint32_t, PelStringHash, std::equal_to<>> font_ids;
  std::string last_font;  // the font of the last lookup in font_ids, and its id
  std::uint32_t last_font_id = 0;
  // The names the page's characters share, one per font; the last one used first.
  std::vector<PelFontName> font_names;
  bool duplicate_index_stale = false;
  // The repeats found and not yet written into their characters, in the order found. The
  // characters lie anywhere in memory on a large page: written at the end, many at a time, they
  // are fetched together instead of one after another while the page is built.
  std::vector<PelPendingRepeat> pending_repeats;
  // Cleared when finishing reorders the characters of a line.
  bool duplicate_index_in_stored_order = true;

  PelTextPageBuilder() = default;

  void reset(float width, float height);

  // Adds one code point of a shown glyph. `width` is the advance in units of the font size;
  // `primary` is false for the further code points of a glyph that maps to several.
  void add_char(std::int32_t code, float width, const PelGlyphMatrix& matrix,
                const PelGlyphStyle& style, bool primary);

  // Places one code point after expansion; kind +1 primary, -1 continuation of the same glyph.
  void place_char(std::int32_t code, int kind, float width, const PelGlyphMatrix& matrix,
                  const PelGlyphStyle& style);

  // Marks the line of the last character hyphenated when it ends a word broken before the next
  // line, which starts with `next_code`.
  void mark_hyphenated_line(std::int32_t next_code);

  // True when an earlier character of the page is the same character of the same font at the
  // same place; that character then takes the new colour and is marked bold, once
  // apply_pending_repeats runs (finishing runs it).
  bool merge_duplicate_char(std::string_view font, std::int32_t code, const PelPoint& origin,
                            float glyph_height, std::int32_t color,
                            std::uint32_t replacement_span = 0);

  // Whether the tables of the search for repeats have outgrown the processor's caches, as only
  // those of a large page do: asking for their memory ahead is then worth its work.
  bool repeat_search_outgrows_caches() const {
    if (!merge_duplicates) return false;
    return duplicate_index_built ? duplicate_index.outgrows_caches()
                                 : near_origins.slots.size() >= kNearOriginsPrefetchSlots;
  }
  // Asks for the memory the search for repeats of a character of `code` at (x, y) reads first:
  // the characters of one shown string then wait for it together, not one after another.
  void prefetch_repeat_search(std::int32_t code, float x, float y) const {
    if (!merge_duplicates) return;
    if (duplicate_index_built) {
      duplicate_index.prefetch_near(static_cast<std::uint32_t>(code), x, y);
    } else {
      near_origins.prefetch(code, x, y);
    }
  }

  // Writes the repeats found into their characters; finishing does it first.
  void apply_pending_repeats();

  // Computes boxes, puts right-to-left lines into logical order, drops empty text blocks and
  // returns a copy of the blocks as the text page; a builder that is done hands them over.
  PelTextPage finish() &;
  PelTextPage finish() &&;
  void finish_blocks();
};

// The quad of a glyph between start point `start` and end point `end`.
PelQuad glyph_quad(const PelGlyphMatrix& matrix, const PelPoint& start, const PelPoint& end,
                   float ascent, float descent, std::int32_t vertical);

// Grows a box by a quad's box; a box with x0 = x1 and y0 = y1 is replaced by it.
void union_quad_bbox(PelBox& box, const PelQuad& quad);

// The box of a quad: minimum and maximum of its corners. Every character's box is asked for
// several times: inline.
inline PelBox quad_bbox(const PelQuad& quad) {
  PelBox box{quad[0], quad[1], quad[0], quad[1]};
  for (std::size_t i = 2; i < quad.size(); i += 2) {
    box[0] = std::min(box[0], quad[i]);
    box[1] = std::min(box[1], quad[i + 1]);
    box[2] = std::max(box[2], quad[i]);
    box[3] = std::max(box[3], quad[i + 1]);
  }
  return box;
}

// Grows `into` to hold `box`.
inline void unite_boxes(PelBox& into, const PelBox& box) {
  into[0] = std::min(into[0], box[0]);
  into[1] = std::min(into[1], box[1]);
  into[2] = std::max(into[2], box[2]);
  into[3] = std::max(into[3], box[3]);
}

}  // namespace PelExtract
