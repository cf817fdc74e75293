#include "extract/text_page_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "extract/unicode_properties.h"

namespace PelExtract {
namespace {

constexpr std::int32_t kSpace = 0x20;
// Room for the characters of a line from the start, as many as the line before held (within
// these bounds): growing one step at a time moves every record again, while a page of short
// words scattered around would take this room for thousands of lines of a few characters each.
constexpr std::size_t kLineCharsReserveMin = 4;
constexpr std::size_t kLineCharsReserveMax = 64;

enum class Placement { new_block, new_line, same_line, combining };

// Thresholds of placement, in glyph heights unless said otherwise.
// Origins closer than this hold the same glyph drawn again when the code is the same.
constexpr float kSamePlaceHeights = 0.1f;
// Glyphs this close along the line (apart or overlapping) touch: no space between them. Word
// spaces are set in ems: for a font whose ascent and descent span more than an em the distance is
// this much of an em, or a justified line's narrow spaces would read as touching.
constexpr float kTouchingHeights = 0.15f;
// A gap wider than this is a wide space (two words set apart, as in a table).
constexpr float kWideGapHeights = 0.3f;
// A gap along the line this long, or an overlap this deep, leaves the line: a new line starts.
constexpr float kLineGapHeights = 0.8f;
// A baseline this far across the line, or further, is the next line's.
constexpr float kNextBaselineHeights = 0.8f;
// A baseline further across than this starts a new block.
constexpr float kNewBlockHeights = 1.5f;
// Below this cosine between a glyph's direction and its line's, the glyph starts a new block.
constexpr float kSameDirectionCosine = 0.999f;
// A next line that starts further along the line than this (in page units) past the current
// line's start is no continuation of it: a new block, unless the current line starts a list item.
constexpr float kIndentUnits = 0.5f;
// A list item's label ("2.", "(b)", "iv)"): this many characters at most, before the gap after it.
constexpr std::size_t kListLabelMaxChars = 5;
// A hanging indent: the next line starts this close (in the item's glyph heights) to where the
// text after the label starts.
constexpr float kHangingIndentHeights = 0.1f;
// A line that goes on with a word broken at the line before it may start this far (in glyph
// heights) past that line's start: a hanging indent, no other column.
constexpr float kHangingIndentMaxHeights = 4.0f;

// A mark drawn this far inside the glyph before it, or further, is that glyph's; so is one that
// hangs over its start by no more than the overhang (a holam at a letter's top-left corner).
constexpr float kMarkInsideHeights = 0.02f;
constexpr float kMarkOverhangHeights = 0.5f;

// Space gap kinds between the previous character and this one.
constexpr int kNoGap = 0;
constexpr int kNormalGap = 1;
constexpr int kWideGap = 2;

struct Ligature {
  std::int32_t code;
  std::int32_t expansion[3];
  int length;
};

constexpr Ligature kLigatures[] = {
    {0xFB00, {'f', 'f'}, 2},      {0xFB01, {'f', 'i'}, 2}, {0xFB02, {'f', 'l'}, 2},
    {0xFB03, {'f', 'f', 'i'}, 3}, {0xFB04, {'f', 'f', 'l'}, 3}, {0xFB05, {'s', 't'}, 2},
    {0xFB06, {'s', 't'}, 2},
};

bool is_unicode_space(std::int32_t code) {
  if (code < 0xA0) return code == 0x09 || code == 0x20;
  return code == 0xA0 || code == 0x1680 || code == 0x180E ||
         (code >= 0x2000 && code <= 0x200A) || code == 0x202F || code == 0x205F || code == 0x3000;
}

bool has_compatibility_form(std::int32_t code) {
  return (code >= 0xFB07 && code <= 0xFDFF) || (code >= 0xFE70 && code <= 0xFEFC);
}

bool is_bullet(std::int32_t code) {
  switch (code) {
    case 0x2A: case 0xB7: case 0x2022: case 0x2023: case 0x2043: case 0x204C: case 0x204D:
    case 0x2219: case 0x25C9: case 0x25CB: case 0x25CF: case 0x25D8: case 0x25E6: case 0x2765:
    case 0x2767: case 0x29BE: case 0x29BF: case 0xFFFD:
      return true;
    default:
      return (code >= 0x2619 && code <= 0x261F) || (code >= 0x2660 && code <= 0x2667) ||
             (code >= 0x1F446 && code <= 0x1F449) || (code >= 0x1F597 && code <= 0x1F5A3) ||
             (code >= 0x1FBC1 && code <= 0x1FBC3);
  }
}

bool is_letter(std::int32_t code) {
  switch (unicode_general_category(code)) {
    case kCategoryLl: case kCategoryLm: case kCategoryLo: case kCategoryLt: case kCategoryLu:
      return true;
    default:
      return false;
  }
}

bool is_mark(std::int32_t code) {
  const int category = unicode_general_category(code);
  return category == kCategoryMn || category == kCategoryMc || category == kCategoryMe;
}

// A list item's label, the characters before the first gap of its line: a few, among them a
// figure, a mark or a symbol (a line that starts with a word is no item).
bool is_list_label(const std::vector<PelCharRecord>& chars, std::size_t end) {
  std::size_t count = 0;
  bool has_non_letter = false;
  for (std::size_t i = 0; i < end; ++i) {
    if (chars[i].continues_glyph) continue;
    ++count;
    has_non_letter = has_non_letter || !is_letter(chars[i].code_point);
  }
  return count > 0 && count <= kListLabelMaxChars && has_non_letter;
}

// Scripts from U+0700 on (CJK among them) set words without spaces between them.
bool generates_spaces_after(std::int32_t code) {
  return code != kSpace && (code < 0x700 || (code >= 0x2000 && code <= 0x20CF));
}

// std::hypot of floats without its call: for finite values the C library (glibc) computes it
// through double, where the squares neither overflow nor lose a bit; it handles the others.
float distance_of(float x, float y) {
  if (!(x - x == 0.0f) || !(y - y == 0.0f)) return std::hypot(x, y);
  return static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

PelLineRecord& line_at(PelTextPageBuilder& builder, const PelLineSlot& slot) {
  return builder.blocks[static_cast<std::size_t>(slot.block)]
      .lines[static_cast<std::size_t>(slot.line)];
}

std::uint32_t font_id_of(PelTextPageBuilder& builder, std::string_view font) {
  if (!builder.font_ids.empty() && font == builder.last_font) return builder.last_font_id;
  const auto found = builder.font_ids.find(font);
  std::uint32_t id = 0;
  if (found != builder.font_ids.end()) {
    id = found->second;
  } else {
    id = static_cast<std::uint32_t>(builder.font_ids.size());
    builder.font_ids.emplace(std::string(font), id);
  }
  builder.last_font = font;
  builder.last_font_id = id;
  return id;
}

void add_to_duplicate_index(PelTextPageBuilder& builder, const PelCharRecord& record,
                            const PelCharSlot& slot) {
  const std::uint32_t font_id = font_id_of(builder, record.font);
  builder.duplicate_index.add(static_cast<std::uint32_t>(record.code_point), record.origin[0],
                              record.origin[1], font_id);
  builder.indexed_slots.push_back(slot);
}

// The page's shared name of `font`: glyphs mostly come in runs of one font.
const PelFontName& font_name_of(PelTextPageBuilder& builder, std::string_view font) {
  std::vector<PelFontName>& names = builder.font_names;
  if (!names.empty() && names.back() == font) return names.back();
  const auto found = std::find(names.begin(), names.end(), font);
  if (found == names.end()) {
    names.emplace_back(font);
  } else {
    std::iter_swap(found, names.end() - 1);
  }
  return names.back();
}

// A glyph's further characters are no glyphs of their own: they are never matched as repeats.
void index_char(PelTextPageBuilder& builder, const PelCharRecord& record, const PelCharSlot& slot) {
  if (record.continues_glyph) return;
  const float tolerance = kSamePlaceHeights * record.size;
  const bool compared = record.code_point != kSpace && !record.generated_space;
  if (compared) {
    if (builder.compared_tolerance == 0.0f) builder.compared_tolerance = tolerance;
    if (tolerance != builder.compared_tolerance) builder.mixed_tolerances = true;
  }
  if (builder.duplicate_index_built) {
    // The index answers every later search: the first test is no longer asked or filled. The
    // search for this character saw whether another of its code point came close; where it did
    // not look here, or the page mixes tolerances (the duplicate pass compares within the
    // earlier character's), the pass runs.
    if (compared) {
      const bool checked = builder.pair_checked && builder.checked_code == record.code_point &&
                           builder.checked_origin == record.origin;
      if (!checked || builder.mixed_tolerances) builder.origins_came_close = true;
      builder.pair_checked = false;
    }
    add_to_duplicate_index(builder, record, slot);
    return;
  }
  if (compared && !builder.origins_came_close &&
      builder.near_origins.near(record.code_point, record.origin[0], record.origin[1], tolerance)) {
    builder.origins_came_close = true;
  }
  builder.near_origins.add(record.code_point, record.origin[0], record.origin[1], tolerance);
}

void rebuild_duplicate_index(PelTextPageBuilder& builder) {
  builder.duplicate_index.clear();
  builder.indexed_slots.clear();
  for (std::size_t b = 0; b < builder.blocks.size(); ++b) {
    if (builder.blocks[b].type != kTextBlock) continue;
    for (std::size_t l = 0; l < builder.blocks[b].lines.size(); ++l) {
      const auto& chars = builder.blocks[b].lines[l].chars;
      for (std::size_t c = 0; c < chars.size(); ++c) {
        if (chars[c].continues_glyph) continue;
        add_to_duplicate_index(builder, chars[c],
                               {static_cast<std::int32_t>(b), static_cast<std::int32_t>(l),
                                static_cast<std::int32_t>(c)});
      }
    }
  }
  builder.duplicate_index_built = true;
  builder.duplicate_index_stale = false;
  builder.duplicate_index_in_stored_order = true;
}

// Grows a box by another; a box with x0 = x1 and y0 = y1 is replaced by it.
void union_box(PelBox& box, const PelBox& other) {
  if (box[0] == box[2] && box[1] == box[3]) {
    box = other;
    return;
  }
  unite_boxes(box, other);
}

// Whether a line indented to `start`, in `font_size`, is the next line of a list item whose first
// line is `line`: the item's label, a gap, then its text in that size, which the next line aligns
// with (a hanging indent).
bool continues_list_item(const PelLineRecord& line, const PelPoint& start, float font_size) {
  const std::vector<PelCharRecord>& chars = line.chars;
  std::size_t gap = 0;
  while (gap < chars.size() && chars[gap].code_point != kSpace) ++gap;
  std::size_t text = gap;
  while (text < chars.size() && chars[text].code_point == kSpace) ++text;
  if (text >= chars.size() || chars.front().bidi != kCharLeftToRight ||
      !is_list_label(chars, gap)) {
    return false;
  }
  if (!same_font_size(placed_font_size(chars[text]), font_size)) return false;
  const PelPoint& text_start = chars[text].origin;
  const float along =
      (start[0] - text_start[0]) * line.dir[0] + (start[1] - text_start[1]) * line.dir[1];
  return std::fabs(along) / chars[text].size < kHangingIndentHeights;
}

// Whether a line ends in the first part of a word broken there, to go on with `next_code`: a
// hyphen after two letters or more (no typesetter leaves one letter alone, "A-" is a grade), and
// no capital after a small letter (a compound broken at its own hyphen, "non-" over "American",
// or the last of a list of prefixes over a heading). A hyphen after a blank, a digit or another
// hyphen is text.
bool ends_in_broken_word(const std::vector<PelCharRecord>& chars, std::int32_t next_code) {
  if (chars.size() < 3 || !is_hyphen_code_point(chars.back().code_point) || !is_letter(next_code)) {
    return false;
  }
  std::size_t letters = 0;
  int last_letter_category = -1;
  // The letters may carry combining marks and stand for several characters (ligatures).
  for (auto ch = chars.rbegin() + 1; ch != chars.rend() && letters < 2; ++ch) {
    if (is_mark(ch->code_point)) continue;
    if (!is_letter(ch->code_point)) break;
    if (letters == 0) last_letter_category = unicode_general_category(ch->code_point);
    ++letters;
  }
  if (letters < 2) return false;
  const int next_category = unicode_general_category(next_code);
  return !(last_letter_category == kCategoryLl &&
           (next_category == kCategoryLu || next_category == kCategoryLt));
}

// Whether a line indented `indent_heights` past the current line's start goes on with the rest
// of a word broken at that line's end: a small letter at a hanging indent (a reference whose
// first line starts further left than the others, a list item's text after its label).
bool continues_broken_word(const PelLineRecord& line, std::int32_t code, float indent_heights) {
  return indent_heights <= kHangingIndentMaxHeights &&
         unicode_general_category(code) == kCategoryLl && ends_in_broken_word(line.chars, code);
}

std::size_t line_chars_room(const PelTextPageBuilder& builder) {
  const PelLineSlot& last = builder.last_char_line;
  std::size_t held = 0;
  if (last.block >= 0 && static_cast<std::size_t>(last.block) < builder.blocks.size()) {
    const std::vector<PelLineRecord>& lines = builder.blocks[static_cast<std::size_t>(last.block)].lines;
    if (last.line >= 0 && static_cast<std::size_t>(last.line) < lines.size()) {
      held = lines[static_cast<std::size_t>(last.line)].chars.size();
    }
  }
  return std::clamp(std::bit_ceil(held), kLineCharsReserveMin, kLineCharsReserveMax);
}

void append_char(PelTextPageBuilder& builder, PelCharRecord&& record) {
  PelBlockRecord& block = builder.blocks[static_cast<std::size_t>(builder.current_block)];
  PelLineRecord& line = block.lines[static_cast<std::size_t>(builder.current_line)];
  const PelBox box = quad_bbox(record.quad);
  union_box(line.bbox, box);
  union_box(block.bbox, box);
  const PelCharSlot slot{builder.current_block, builder.current_line,
                         static_cast<std::int32_t>(line.chars.size())};
  index_char(builder, record, slot);
  line.chars.push_back(std::move(record));
}

}  // namespace

PelQuad glyph_quad(const PelGlyphMatrix& matrix, const PelPoint& start, const PelPoint& end,
                   float ascent, float descent, std::int32_t vertical) {
  float top_x = matrix[2] * ascent;
  float top_y = matrix[3] * ascent;
  float bottom_x = matrix[2] * descent;
  float bottom_y = matrix[3] * descent;
  if (vertical == 1) {
    top_x = matrix[0];  // one em across
    top_y = matrix[1];
    bottom_x = 0.0f;
    bottom_y = 0.0f;
  }
  return {start[0] + top_x,    start[1] + top_y,    end[0] + top_x,    end[1] + top_y,
          start[0] + bottom_x, start[1] + bottom_y, end[0] + bottom_x, end[1] + bottom_y};
}

void union_quad_bbox(PelBox& box, const PelQuad& quad) { union_box(box, quad_bbox(quad)); }

void PelTextPageBuilder::reset(float width, float height) {
  page_width = width;
  page_height = height;
  blocks.clear();
  current_block = -1;
  current_line = -1;
  last_char_line = {};
  last_code = kSpace;
  last_bidi = 0;
  last_end = {};
  last_origin = {};
  line_start = {};
  last_geometry = {};
  line_starts_with_bullet = false;
  dropped_duplicate = true;
  near_origins.clear();
  origins_came_close = false;
  compared_tolerance = 0.0f;
  mixed_tolerances = false;
  pair_checked = false;
  duplicate_index_built = false;
  duplicate_index.clear();
  indexed_slots.clear();
  font_ids.clear();
  font_names.clear();
  last_font.clear();
  last_font_id = 0;
  duplicate_index_stale = false;
  duplicate_index_in_stored_order = true;
  pending_repeats.clear();
}

void PelTextPageBuilder::add_char(std::int32_t code, float width, const PelGlyphMatrix& matrix,
                                  const PelGlyphStyle& style, bool primary) {
  if (code == -1 || code == '\n' || code == '\r') return;
  const int kind = primary ? 1 : -1;
  auto place_sequence = [&](const std::int32_t* codes, int length) {
    for (int i = 0; i < length; ++i) {
      place_char(codes[i], i == 0 ? kind : -1, i == 0 ? width : 0.0f, matrix, style);
    }
  };
  if (!preserve_ligatures && code >= kLigatures[0].code) {
    for (const Ligature& ligature : kLigatures) {
      if (ligature.code == code) {
        place_sequence(ligature.expansion, ligature.length);
        return;
      }
    }
    if (has_compatibility_form(code)) {
      std::int32_t decomposed[kUnicodeDecompositionMaxLength];
      const int length = unicode_compat_decompose(code, decomposed);
      if (length > 0) {
        place_sequence(decomposed, length);
        return;
      }
    }
  }
  if (!preserve_whitespace && is_unicode_space(code)) code = kSpace;
  place_char(code, kind, width, matrix, style);
}

void PelTextPageBuilder::place_char(std::int32_t code, int kind, float width,
                                    const PelGlyphMatrix& matrix, const PelGlyphStyle& style) {
  const auto [a, b, c, d, e, f] = matrix;
  const std::int32_t wmode = style.vertical == 1 ? 1 : 0;

  // Placement geometry, the same as the last glyph's when it comes from the same values (bit for
  // bit: a negative zero gives a negative direction).
  const std::array<float, 7> from{a, b, c, d, style.ascent, style.descent, style.font_size};
  if (wmode != last_geometry.wmode ||
      std::memcmp(from.data(), last_geometry.from.data(), sizeof(from)) != 0) {
    float glyph_em = style.ascent - style.descent;
    if (!(glyph_em > 0.001f)) glyph_em = 1.0f;
    float height = std::sqrt(std::fabs(a * d - b * c)) * glyph_em;
    if (!(height > 0.001f)) height = style.font_size;
    if (!(height > 0.001f)) height = 1.0f;
    float x = wmode ? -c : a;
    float y = wmode ? -d : b;
    const float length = distance_of(x, y);
    if (length > 0.0f) {
      x /= length;
      y /= length;
    } else {
      x = 0.0f;
      y = 0.0f;
    }
    const float touching = glyph_em > 1.0f ? kTouchingHeights / glyph_em : kTouchingHeights;
    last_geometry = {from, wmode, glyph_em, height, x, y, touching};
  }
  const float em = last_geometry.em;
  const float h = last_geometry.h;
  const float dx = last_geometry.dx;
  const float dy = last_geometry.dy;
  // A vertical glyph hangs from its origin: its advance (negative, as /W2 gives it) runs down the
  // column, so the next glyph starts where this one ends.
  const PelPoint start = PelPoint{e, f};
  const PelPoint end = wmode ? PelPoint{e + width * c, f + width * d} : PelPoint{e + width * a, f + width * b};
  current_block = -1;
  current_line = -1;
  if (!blocks.empty() && blocks.back().type == kTextBlock) {
    current_block = static_cast<std::int32_t>(blocks.size()) - 1;
    current_line = static_cast<std::int32_t>(blocks.back().lines.size()) - 1;
  }

  if (merge_duplicates) {
    if (kind < 0) {
      if (dropped_duplicate) return;  // the rest of a glyph whose first code point was dropped
    } else {
      if (merge_duplicate_char(style.font, code, start, h, style.color, style.replacement_span)) {
        dropped_duplicate = true;
        return;
      }
      dropped_duplicate = false;
    }
  }

  // Decision.
  const std::int32_t rtl_bit = style.rtl < 0 ? 0 : (style.rtl & 1);
  std::int32_t bidi = rtl_bit;
  int gap = kNoGap;
  Placement placement = Placement::same_line;
  bool next_baseline = false;  // a new line below the last, not a gap on its baseline
  if (current_line < 0) {
    placement = Placement::new_block;
  } else if (kind < 0 || (unicode_general_category(code) == kCategoryMn &&
                           (dx * (start[1] - last_end[1]) - dy * (start[0] - last_end[0])) / h >
                               -kNextBaselineHeights)) {
    // Marks may stack high above their letter, but one drawn where the next line's glyphs stand
    // is no mark of the glyph before it.
    placement = Placement::combining;
  } else {
    const PelLineSlot current{current_block, current_line};
    const PelLineRecord& line = line_at(*this, current);
    if (wmode != line.wmode || dx * line.dir[0] + dy * line.dir[1] < kSameDirectionCosine) {
      placement = Placement::new_block;
    } else if (distance_of(start[0] - last_origin[0], start[1] - last_origin[1]) / h <
                   kSamePlaceHeights &&
               code == last_code &&
               !from_different_replacement_spans(style.replacement_span, last_replacement_span)) {
      return;  // the same glyph again at the same place
    } else {
      const float x = start[0] - last_end[0];
      const float y = start[1] - last_end[1];
      const float perp = std::fabs(dx * y - dy * x) / h;
      const float g = (dx * x + dy * y) / h;
      const float touching = last_geometry.touching;
      if (!(perp <= kNewBlockHeights)) {
        placement = Placement::new_block;
      } else if (perp >= kNextBaselineHeights) {
        // Measured along the line, so that a page reads the same whatever its /Rotate.
        const float indent = (start[0] - line_start[0]) * dx + (start[1] - line_start[1]) * dy;
        const bool indented = !wmode && indent > kIndentUnits && !line_starts_with_bullet &&
                              !continues_list_item(line, start, h / em) &&
                              !continues_broken_word(line, code, indent / h);
        placement = indented ? Placement::new_block : Placement::new_line;
        next_baseline = true;
      } else if (rtl_bit != (last_bidi & 1)) {
        placement = Placement::same_line;
      } else if (rtl_bit == 0) {
        if (std::fabs(g) < touching || (g > -kLineGapHeights && g < 0.0f)) {
          placement = Placement::same_line;
        } else if (g > 0.0f && g < kLineGapHeights) {
          gap = g > kWideGapHeights ? kWideGap : kNormalGap;
        } else {
          placement = Placement::new_line;
        }
      } else {
        // From this glyph's end back to the start of the one before, in glyph heights.
        const float gr = ((end[0] - last_origin[0]) * dx + (end[1] - last_origin[1]) * dy) / h;
        if (std::fabs(gr) < touching) {
          placement = Placement::same_line;
        } else if (std::fabs(g) < touching) {
          bidi = kCharRightToLeftPlacedLeftToRight;
        } else if (gr > -kLineGapHeights && gr < 0.0f) {
          gap = kNormalGap;
        } else if (g > -kLineGapHeights && g < 0.0f) {
          placement = Placement::same_line;
        } else if (g > 0.0f && g < kLineGapHeights) {
          gap = g > kWideGapHeights ? kWideGap : kNormalGap;
          bidi = kCharRightToLeftPlacedLeftToRight;
        } else {
          placement = Placement::new_line;
        }
      }
      if (wmode || !generates_spaces_after(last_code)) gap = kNoGap;
    }
  }

  PelCharRecord record;
  record.code_point = code;
  record.bidi = bidi;
  record.size = h;
  record.color = style.color;
  record.bold = style.bold;
  record.italic = style.italic;
  record.serif = style.serif;
  record.monospace = style.monospace;
  record.font = style.font_name != nullptr ? *style.font_name : font_name_of(*this, style.font);
  record.ascender = style.ascent;
  record.descender = style.descent;
  record.continues_glyph = kind < 0;
  record.replacement_span = style.replacement_span;

  if (placement == Placement::combining) {
    // A mark drawn over the glyph before it is that glyph's. One drawn where that glyph ends, or
    // beyond, may stand over the glyph still to come (a right-to-left cluster laid out left to
    // right, mark first): the line's order decides.
    const float along = ((start[0] - last_origin[0]) * dx + (start[1] - last_origin[1]) * dy) / h;
    const float previous = ((last_end[0] - last_origin[0]) * dx + (last_end[1] - last_origin[1]) * dy) / h;
    record.attached_mark =
        kind > 0 && along > std::min(0.0f, previous) - kMarkOverhangHeights &&
        along < std::max(0.0f, previous) - kMarkInsideHeights;
    record.bidi = rtl_bit;
    record.origin = last_end;
    record.quad = glyph_quad(matrix, last_end, last_end, style.ascent, style.descent, wmode);
    append_char(*this, std::move(record));
    last_code = code;
    last_bidi = rtl_bit;
    last_char_line = {current_block, current_line};
    return;
  }

  if (placement == Placement::new_block) {
    blocks.emplace_back();
    current_block = static_cast<std::int32_t>(blocks.size()) - 1;
  }
  if (placement == Placement::new_block || placement == Placement::new_line) {
    if (placement == Placement::new_line && next_baseline) mark_hyphenated_line(code);
    const std::size_t room = line_chars_room(*this);
    PelBlockRecord& block = blocks[static_cast<std::size_t>(current_block)];
    PelLineRecord& line = block.lines.emplace_back();
    line.chars.reserve(room);
    line.dir = {dx, dy};
    line.wmode = wmode;
    current_line = static_cast<std::int32_t>(block.lines.size()) - 1;
    line_start = start;
    line_starts_with_bullet = is_bullet(code);
    gap = kNoGap;
  }

  if (code != kSpace && gap != kNoGap && !no_generated_spaces) {
    PelCharRecord space = record;
    space.code_point = kSpace;
    space.origin = last_end;
    space.quad = glyph_quad(matrix, last_end, start, style.ascent, style.descent, wmode);
    space.generated_space = true;
    space.wide_gap = gap == kWideGap;
    append_char(*this, std::move(space));
  }
  record.origin = start;
  record.quad = glyph_quad(matrix, start, end, style.ascent, style.descent, wmode);
  append_char(*this, std::move(record));
  last_code = code;
  last_bidi = bidi;
  last_char_line = {current_block, current_line};
  last_origin = start;
  last_end = end;
  last_replacement_span = style.replacement_span;
}

// A word broken across lines: the line ends in its first part and a letter starts the next one,
// below it in the same block.
void PelTextPageBuilder::mark_hyphenated_line(std::int32_t next_code) {
  if (!dehyphenate || !is_hyphen_code_point(last_code) || last_char_line.block != current_block ||
      last_char_line.line < 0) {
    return;
  }
  PelLineRecord& line = line_at(*this, last_char_line);
  if (ends_in_broken_word(line.chars, next_code)) line.hyphenated = true;
}

bool PelTextPageBuilder::merge_duplicate_char(std::string_view font, std::int32_t code,
                                              const PelPoint& origin, float glyph_height,
                                              std::int32_t color, std::uint32_t replacement_span) {
  // Once built, the index keeps every character placed and answers on its own.
  if (!duplicate_index_built &&
      !near_origins.near(code, origin[0], origin[1], kSamePlaceHeights * glyph_height)) {
    return false;
  }
  if (duplicate_index_stale || !duplicate_index_built) rebuild_duplicate_index(*this);
  // Most characters share the font of the one before: no need to hash its name again.
  const bool known_font = (!font_ids.empty() && font == last_font) || font_ids.contains(font);
  if (!known_font) return false;
  const std::uint32_t font_id = font_id_of(*this, font);
  const float h = glyph_height;
  const float tolerance = kSamePlaceHeights * h;
  std::uint32_t first = PelCharPositionIndex::kNone;
  // Whether a character of this code point, of any font, lies as close as the duplicate pass
  // compares: the visit sees every one within the tolerance unless it finds the repeat.
  bool came_close = false;
  duplicate_index.visit_near(
      static_cast<std::uint32_t>(code), origin[0], origin[1], tolerance,
      [&](std::uint32_t entry, const PelCharPositionIndex::Node& candidate) {
        if (entry >= first) return PelIndexVisit::stop_cell;
        came_close = came_close || (std::fabs(origin[0] - candidate.x) < tolerance &&
                                    std::fabs(origin[1] - candidate.y) < tolerance);
        if (candidate.tag != font_id) return PelIndexVisit::next;
        if (replacement_span != 0) {
          const PelCharSlot& slot = indexed_slots[entry];
          const PelCharRecord& earlier = line_at(*this, {slot.block, slot.line})
                                             .chars[static_cast<std::size_t>(slot.index)];
          if (from_different_replacement_spans(replacement_span, earlier.replacement_span)) {
            return PelIndexVisit::next;
          }
        }
        if (std::fabs(origin[0] - candidate.x) / h < kSamePlaceHeights &&
            std::fabs(origin[1] - candidate.y) / h < kSamePlaceHeights) {
          first = entry;
          return PelIndexVisit::stop_cell;
        }
        return PelIndexVisit::next;
      });
  if (first == PelCharPositionIndex::kNone) {
    if (came_close) origins_came_close = true;
    pair_checked = true;
    checked_code = code;
    checked_origin = origin;
    return false;
  }

  // A space takes the boldness of the character beside it as it is now: later characters of
  // its line may follow it by the time the repeat is written.
  std::int32_t neighbour = 0;
  if (code == kSpace) {
    const PelCharSlot& slot = indexed_slots[first];
    const std::size_t held = line_at(*this, {slot.block, slot.line}).chars.size();
    const auto index = static_cast<std::size_t>(slot.index);
    if (index > 0) {
      neighbour = -1;
    } else if (index + 1 < held) {
      neighbour = 1;
    }
  }
  pending_repeats.push_back({first, color, neighbour, code == kSpace});
  return true;
}

void PelTextPageBuilder::apply_pending_repeats() {
  // Each repeat reads its slot, block, line and character, one after another: the ones a few
  // places ahead are asked for, a step further along that chain each, while this one is written.
  constexpr std::size_t kAhead = 8;
  const std::size_t count = pending_repeats.size();
  auto slot_of = [&](std::size_t i) -> const PelCharSlot& {
    return indexed_slots[pending_repeats[i].entry];
  };
  auto block_of = [&](std::size_t i) -> const PelBlockRecord& {
    return blocks[static_cast<std::size_t>(slot_of(i).block)];
  };
  auto line_of = [&](std::size_t i) -> PelLineRecord& {
    return line_at(*this, {slot_of(i).block, slot_of(i).line});
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (const std::size_t j = i + 4 * kAhead; j < count) {
      __builtin_prefetch(&indexed_slots[pending_repeats[j].entry]);
    }
    if (const std::size_t j = i + 3 * kAhead; j < count) __builtin_prefetch(&block_of(j).lines);
    if (const std::size_t j = i + 2 * kAhead; j < count) {
      __builtin_prefetch(&block_of(j).lines[static_cast<std::size_t>(slot_of(j).line)]);
    }
    if (const std::size_t j = i + kAhead; j < count) {
      __builtin_prefetch(&line_of(j).chars[static_cast<std::size_t>(slot_of(j).index)], 1);
    }
    const PelPendingRepeat& repeat = pending_repeats[i];
    std::vector<PelCharRecord>& chars = line_of(i).chars;
    const auto index = static_cast<std::size_t>(slot_of(i).index);
    PelCharRecord& match = chars[index];
    match.color = repeat.color;
    if (!repeat.space) {
      match.bold = true;
    } else if (repeat.neighbour != 0) {
      match.bold = match.bold || chars[repeat.neighbour < 0 ? index - 1 : index + 1].bold;
    }
  }
  pending_repeats.clear();
}

}  // namespace PelExtract
