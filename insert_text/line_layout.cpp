#include "insert_text/line_layout.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include <hb-ft.h>

#include "extract/bidi.h"
#include "extract/unicode_composition.h"
#include "extract/unicode_properties.h"
#include "insert_text/text_normalization.h"
#include "pdf/limits.h"

namespace PelExtract {

std::mutex shaping_mutex;

namespace {

struct LayoutContext {
  const std::vector<char32_t>* text = nullptr;
  std::vector<ShapedGlyph>* output = nullptr;
  FontSlotResolver* resolver = nullptr;
  float size = 0.0f;
  // Start of text that a piece shaped to no glyph at all (a lone joiner the shaper removed) left
  // for the next cluster to carry, when no earlier cluster could.
  std::optional<uint32_t> unclaimed_text_start;
  // The resolver's answers, asked at every character: for lone code points and for characters
  // with marks.
  std::unordered_map<uint32_t, FontSlot*> slot_of_code_point;
  std::unordered_map<std::u32string, FontSlot*> slot_of_grapheme;
  FontSlot* last_slot = nullptr;
};

bool always_passes(uint32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

bool slot_covers(const FontSlot& slot, uint32_t c) {
  return always_passes(c) || slot.coverage.covers(c);
}

bool is_combining_mark(char32_t c) {
  const int category = unicode_general_category(static_cast<int32_t>(c));
  return category == kCategoryMn || category == kCategoryMc || category == kCategoryMe;
}

bool is_common_script(int script) { return script == kScriptCommon || script == kScriptInherited; }

// A cluster of the text that is shaped in its canonical composition: text[start, end) is drawn
// as `code_points` and extracts as itself.
struct ComposedCluster {
  uint32_t start = 0;
  uint32_t end = 0;
  std::vector<uint32_t> code_points;
};

// Cuts the logical-order glyphs of one shaped piece text[k, g) into clusters: a glyph starts a
// cluster when its cluster index passes the current cluster's start, the first one at `start`
// (k, or earlier when text before the piece was left to it). Cluster starts thus rise strictly
// along the whole layout, and every code point belongs to the cluster that starts last before
// it. The ends set here hold within the piece; the layout sets the final ones.
void assign_cluster_texts(std::vector<ShapedGlyph>& piece, uint32_t start, uint32_t g) {
  uint32_t current = start;
  for (size_t n = 0; n < piece.size(); ++n) {
    const uint32_t c = piece[n].cluster;
    piece[n].cluster_start = n == 0 || (c > current && c < g);
    if (n > 0 && piece[n].cluster_start) current = c;
    piece[n].text_start = current;
  }
  uint32_t end = g;
  for (size_t n = piece.size(); n-- > 0;) {
    piece[n].text_end = end;
    if (piece[n].cluster_start) end = piece[n].text_start;
  }
}

// Makes the first cluster of `piece` part of the last cluster of `output`.
void join_previous_cluster(const std::vector<ShapedGlyph>& output,
                           std::vector<ShapedGlyph>& piece) {
  if (output.empty() || piece.empty()) return;
  const uint32_t joined_start = piece.front().text_start;
  for (size_t n = 0; n < piece.size() && piece[n].text_start == joined_start; ++n) {
    piece[n].text_start = output.back().text_start;
    piece[n].cluster_start = false;
  }
}

// Each cluster's text runs up to the next cluster's start, the last one's to the end of the text.
void set_cluster_text_ends(std::vector<ShapedGlyph>& shaped, size_t text_size) {
  size_t i = 0;
  while (i < shaped.size()) {
    size_t j = i + 1;
    while (j < shaped.size() && shaped[j].text_start == shaped[i].text_start) ++j;
    const uint32_t end =
        j < shaped.size() ? shaped[j].text_start : static_cast<uint32_t>(text_size);
    for (size_t n = i; n < j; ++n) shaped[n].text_end = end;
    i = j;
  }
}

// Fills the buffer with text[k, g), each composed cluster replaced by its composition; every code
// point keeps the index of its cluster in the whole text, which serves as context around it.
void add_piece_text(hb_buffer_t* buffer, const std::vector<char32_t>& text, size_t k, size_t g,
                    const std::vector<ComposedCluster>& composed) {
  const auto* whole = reinterpret_cast<const uint32_t*>(text.data());
  const int length = static_cast<int>(text.size());
  if (composed.empty()) {
    hb_buffer_add_utf32(buffer, whole, length, static_cast<unsigned>(k), static_cast<int>(g - k));
    return;
  }
  hb_buffer_add_utf32(buffer, whole, length, static_cast<unsigned>(k), 0);  // the text before
  auto next = composed.begin();
  for (size_t t = k; t < g;) {
    if (next != composed.end() && next->start == t) {
      for (uint32_t c : next->code_points) hb_buffer_add(buffer, c, static_cast<unsigned>(t));
      t = next->end;
      ++next;
    } else {
      hb_buffer_add(buffer, static_cast<uint32_t>(text[t]), static_cast<unsigned>(t));
      ++t;
    }
  }
  hb_buffer_add_utf32(buffer, whole, length, static_cast<unsigned>(g), 0);  // the text after
}

GlyphInk glyph_ink(FontSlot& slot, FT_Face face, uint32_t gid) {
  auto& known = face == slot.face ? slot.glyph_ink : slot.embedded_glyph_ink;
  const auto found = known.find(gid);
  if (found != known.end()) return found->second;
  GlyphInk ink;
  constexpr FT_Int32 kUnscaledOutline = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
  if (face && FT_Load_Glyph(face, gid, kUnscaledOutline) == 0) {
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    ink.y_max = static_cast<int32_t>(metrics.horiBearingY);
    ink.y_min = static_cast<int32_t>(metrics.horiBearingY - metrics.height);
  }
  known.emplace(gid, ink);
  return ink;
}

// The letters of a cluster stand for themselves in the glyphs the font's character map gives
// them (the first recording of a glyph stays).
void record_letter_glyphs(FontSlot& slot, hb_font_t* font, const std::vector<char32_t>& text,
                          const ShapedGlyph& head) {
  for (uint32_t t = head.text_start; t < head.text_end && t < text.size(); ++t) {
    const auto c = static_cast<uint32_t>(text[t]);
    hb_codepoint_t gid = 0;
    if (is_combining_mark(text[t]) || !hb_font_get_nominal_glyph(font, c, &gid) || gid == 0) {
      continue;
    }
    slot.glyph_unicodes.emplace(static_cast<uint32_t>(gid), std::vector<uint32_t>{c});
  }
}

// Shapes text[k, g) with `slot` and appends the glyphs in logical order; `continues_cluster`
// when the piece was cut from the one before inside a cluster.
void shape_piece(LayoutContext& context, FontSlot& slot, size_t k, size_t g, int level,
                 bool continues_cluster, const std::vector<ComposedCluster>& composed) {
  const std::vector<char32_t>& text = *context.text;
  hb_font_t* font = slot.embedded_hb_font ? slot.embedded_hb_font : slot.hb_font;
  FT_Face face = slot.embedded_hb_font ? slot.embedded_face : slot.face;
  if (!font) return;
  hb_buffer_t* buffer = hb_buffer_create();
  add_piece_text(buffer, text, k, g, composed);
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_direction(buffer, (level % 2 == 0) ? HB_DIRECTION_LTR : HB_DIRECTION_RTL);
  hb_shape(font, buffer, nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const int upem_raw = face ? face->units_per_EM : 0;
  const float upem = upem_raw > 0 ? static_cast<float>(upem_raw) : 1000.0f;
  const float scale = context.size / (upem * 64.0f);

  // Logical order: right-to-left output comes in visual order.
  std::vector<ShapedGlyph> piece;
  piece.reserve(count);
  for (unsigned n = 0; n < count; ++n) {
    const unsigned index = (level % 2 == 0) ? n : count - 1 - n;
    ShapedGlyph glyph;
    glyph.gid = infos[index].codepoint;
    glyph.x_advance = static_cast<float>(positions[index].x_advance) * scale;
    glyph.y_advance = static_cast<float>(positions[index].y_advance) * scale;
    glyph.x_offset = static_cast<float>(positions[index].x_offset) * scale;
    glyph.y_offset = static_cast<float>(positions[index].y_offset) * scale;
    glyph.level = level;
    glyph.cluster = infos[index].cluster;
    glyph.resource_name = &slot.resource_name;
    glyph.slot = &slot;
    const GlyphInk ink = glyph_ink(slot, face, glyph.gid);
    if (ink.y_max != ink.y_min) {
      const float unit = context.size / upem;
      glyph.has_ink = true;
      glyph.ink_above = static_cast<float>(ink.y_max) * unit + glyph.y_offset;
      glyph.ink_below = -static_cast<float>(ink.y_min) * unit - glyph.y_offset;
    }
    piece.push_back(glyph);
  }
  hb_buffer_destroy(buffer);
  if (piece.empty()) {
    // The text joins the cluster before it, or else the next one.
    if (context.output->empty() && !context.unclaimed_text_start) {
      context.unclaimed_text_start = static_cast<uint32_t>(k);
    }
    return;
  }
  assign_cluster_texts(piece, context.unclaimed_text_start.value_or(static_cast<uint32_t>(k)),
                       static_cast<uint32_t>(g));
  context.unclaimed_text_start.reset();
  if (continues_cluster) join_previous_cluster(*context.output, piece);
  // The resolver recorded only the code points it was shown; the piece may reach past them.
  for (size_t t = k; t < g; ++t) slot.used_code_points.insert(static_cast<uint32_t>(text[t]));
  for (const ComposedCluster& cluster : composed) {
    slot.used_code_points.insert(cluster.code_points.begin(), cluster.code_points.end());
  }
  // A glyph that alone draws its cluster stands for the cluster's text (the first recording
  // stays); the glyphs of a cluster drawn by several stand for nothing on their own, the content
  // gives their text once for all of them. A right-to-left cluster of several characters is
  // given character by character, each by its letter's own glyph (see the page worker): its
  // glyphs stand for nothing, and the letters' own glyphs for their letters.
  for (size_t n = 0; n < piece.size(); ++n) {
    const bool alone = piece[n].cluster_start &&
                       (n + 1 == piece.size() || piece[n + 1].cluster_start);
    const bool right_to_left_cluster =
        level % 2 != 0 && piece[n].cluster_start && piece[n].text_end - piece[n].text_start > 1;
    if (right_to_left_cluster) record_letter_glyphs(slot, font, text, piece[n]);
    if (!alone || right_to_left_cluster || slot.glyph_unicodes.count(piece[n].gid)) continue;
    slot.glyph_unicodes.emplace(
        piece[n].gid, std::vector<uint32_t>(text.begin() + piece[n].text_start,
                                            text.begin() + piece[n].text_end));
  }
  context.output->insert(context.output->end(), piece.begin(), piece.end());
}

// Where a piece drawn with one slot ends, and the clusters in it that it draws composed.
struct PieceEnd {
  size_t end = 0;
  bool cut_in_cluster = false;  // ended inside a run of marks too long for one piece
  std::vector<ComposedCluster> composed;
};

// The cluster (a base and the marks after it, at most kLayoutMaxComposedCluster code points)
// that holds text[g], not reaching before k nor past b; none for marks without a base there.
std::optional<std::pair<size_t, size_t>> cluster_around(const std::vector<char32_t>& text,
                                                        size_t k, size_t g, size_t b) {
  size_t start = g;
  while (start > k && is_combining_mark(text[start]) && g - start < kLayoutMaxComposedCluster) {
    --start;
  }
  if (is_combining_mark(text[start])) return std::nullopt;
  size_t end = g + 1;
  while (end < b && is_combining_mark(text[end]) && end - start <= kLayoutMaxComposedCluster) {
    ++end;
  }
  if (end - start > kLayoutMaxComposedCluster) return std::nullopt;
  return std::make_pair(start, end);
}

// The canonical composition of text[start, end) when it differs from the text and `slot` draws
// all of it.
std::optional<std::vector<uint32_t>> composition_drawn_by(const FontSlot& slot,
                                                          const std::vector<char32_t>& text,
                                                          size_t start, size_t end) {
  const std::vector<uint32_t> given(text.begin() + static_cast<std::ptrdiff_t>(start),
                                    text.begin() + static_cast<std::ptrdiff_t>(end));
  std::vector<uint32_t> composed = unicode_nfc(given);
  if (composed == given) return std::nullopt;
  for (uint32_t c : composed) {
    if (!slot_covers(slot, c)) return std::nullopt;
  }
  return composed;
}

bool slot_covers_all(const FontSlot* slot, const std::vector<uint32_t>& code_points) {
  if (!slot) return false;
  for (uint32_t c : code_points) {
    if (!slot_covers(*slot, c)) return false;
  }
  return true;
}

// The end of the character at k with the marks and joined characters after it.
size_t grapheme_end(const std::vector<char32_t>& text, size_t k, size_t b) {
  size_t end = k + 1;
  while (end < b && end - k < kLayoutMaxComposedCluster &&
         continues_grapheme(static_cast<uint32_t>(text[end - 1]),
                            static_cast<uint32_t>(text[end]))) {
    ++end;
  }
  return end;
}

// The slot the resolver gives text[k, end), the character at k with its marks.
FontSlot* slot_for_grapheme(LayoutContext& context, size_t k, size_t end) {
  const std::vector<char32_t>& text = *context.text;
  if (end - k > 1) {
    std::u32string grapheme(text.begin() + static_cast<std::ptrdiff_t>(k),
                            text.begin() + static_cast<std::ptrdiff_t>(end));
    const auto known = context.slot_of_grapheme.find(grapheme);
    if (known != context.slot_of_grapheme.end()) return known->second;
    FontSlot* slot = (*context.resolver)(std::vector<uint32_t>(grapheme.begin(), grapheme.end()));
    context.slot_of_grapheme.emplace(std::move(grapheme), slot);
    return slot;
  }
  const uint32_t c = static_cast<uint32_t>(text[k]);
  const auto known = context.slot_of_code_point.find(c);
  if (known != context.slot_of_code_point.end()) return known->second;
  FontSlot* slot = (*context.resolver)({c});
  context.slot_of_code_point.emplace(c, slot);
  return slot;
}

bool is_common_code_point(char32_t c) {
  return c >= kFontCoverageSize || is_common_script(unicode_script(static_cast<int32_t>(c)));
}

// Whether the character at g, which `slot` has, goes to another font that has it: each character
// is drawn by the font the resolver gives it, and a font taken for one character does not draw
// the text after it that a preferred font has. Digits, punctuation and spaces (characters of no
// script) stay with the letters before them: a piece that begins with a letter
// (`keeps_common`) keeps them.
bool preferred_elsewhere(LayoutContext& context, const FontSlot& slot, bool keeps_common,
                         size_t g, size_t b) {
  const std::vector<char32_t>& text = *context.text;
  if (text[g] == 0x0A || text[g] == 0x0D) return false;
  if (continues_grapheme(static_cast<uint32_t>(text[g - 1]), static_cast<uint32_t>(text[g]))) {
    return false;
  }
  if (keeps_common && is_common_code_point(text[g])) return false;
  const size_t end = grapheme_end(text, g, b);
  FontSlot* preferred = slot_for_grapheme(context, g, end);
  if (!preferred || preferred == &slot) return false;
  // Only to a font that truly maps it (a space too, which any font is taken to draw).
  for (size_t t = g; t < end; ++t) {
    if (!preferred->coverage.covers(static_cast<uint32_t>(text[t]))) return false;
  }
  return true;
}

// Takes text from k on while `slot` draws it: code points it has, and clusters it has only in
// their canonical composition. Stops before a cluster it cannot draw either way (at k itself when
// that is the first), at a code point it lacks that no composition concerns, or at a character
// the resolver gives to another font.
PieceEnd extend_piece(LayoutContext& context, const FontSlot& slot, size_t k, size_t b) {
  const std::vector<char32_t>& text = *context.text;
  PieceEnd piece;
  size_t g = k;
  size_t marks_in_row = 0;
  const bool keeps_common = !is_common_code_point(text[k]);
  while (g < b) {
    if (slot_covers(slot, text[g])) {
      if (g > k && preferred_elsewhere(context, slot, keeps_common, g, b)) break;
      marks_in_row = is_combining_mark(text[g]) ? marks_in_row + 1 : 0;
      if (g > k && marks_in_row > kLayoutMaxMarksInRow) {
        piece.cut_in_cluster = true;
        break;
      }
      ++g;
      continue;
    }
    const auto cluster = cluster_around(text, k, g, b);
    if (!cluster) break;
    const auto [start, end] = *cluster;
    if (auto composed = composition_drawn_by(slot, text, start, end)) {
      piece.composed.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end),
                                std::move(*composed)});
      g = end;
      marks_in_row = 0;
      continue;
    }
    g = start;  // left whole to another font
    break;
  }
  piece.end = g;
  return piece;
}

// The piece at k as the slot draws it, a code point it lacks (a missing glyph) included: at least
// one code point.
PieceEnd covered_prefix(const std::vector<char32_t>& text, const FontSlot& slot, size_t k,
                        size_t b) {
  PieceEnd piece;
  size_t g = k + 1;
  if (slot_covers(slot, text[k])) {
    size_t marks_in_row = is_combining_mark(text[k]) ? 1 : 0;
    while (g < b && slot_covers(slot, text[g])) {
      marks_in_row = is_combining_mark(text[g]) ? marks_in_row + 1 : 0;
      if (marks_in_row > kLayoutMaxMarksInRow) {
        piece.cut_in_cluster = true;
        break;
      }
      ++g;
    }
  }
  piece.end = g;
  return piece;
}

// The cluster at k that the slot given its first character cannot draw: another font that draws
// it as given, else one that draws its canonical composition. Null when none does.
FontSlot* slot_for_cluster(LayoutContext& context, size_t k, size_t b) {
  const std::vector<char32_t>& text = *context.text;
  const auto cluster = cluster_around(text, k, k, b);
  if (!cluster) return nullptr;
  const auto [start, end] = *cluster;
  const std::vector<uint32_t> given(text.begin() + static_cast<std::ptrdiff_t>(start),
                                    text.begin() + static_cast<std::ptrdiff_t>(end));
  // A lone code point that the slot given it lacks is lacked by every font.
  if (given.size() > 1) {
    FontSlot* slot = (*context.resolver)(given);
    if (slot_covers_all(slot, given)) return slot;
  }
  const std::vector<uint32_t> composed = unicode_nfc(given);
  if (composed == given) return nullptr;
  FontSlot* slot = (*context.resolver)(composed);
  return slot_covers_all(slot, composed) ? slot : nullptr;
}

void shape_script_run(LayoutContext& context, size_t a, size_t b, int level) {
  const std::vector<char32_t>& text = *context.text;
  size_t k = a;
  bool cut_in_cluster = false;
  while (k < b) {
    // A line break draws nothing: it stays with the font before it.
    FontSlot* slot = (text[k] == 0x0A || text[k] == 0x0D) && context.last_slot
                         ? context.last_slot
                         : slot_for_grapheme(context, k, grapheme_end(text, k, b));
    if (!slot) return;  // only an empty font set answers null
    PieceEnd piece = extend_piece(context, *slot, k, b);
    if (piece.end == k) {
      if (FontSlot* other = slot_for_cluster(context, k, b)) {
        slot = other;
        piece = extend_piece(context, *slot, k, b);
      }
      if (piece.end == k) piece = covered_prefix(text, *slot, k, b);
    }
    // A mark drawn apart from its base (another font, or a run of marks cut short) still
    // belongs to the base's cluster.
    shape_piece(context, *slot, k, piece.end, level, cut_in_cluster || is_combining_mark(text[k]),
                piece.composed);
    context.last_slot = slot;
    cut_in_cluster = piece.cut_in_cluster;
    k = piece.end;
  }
}

void shape_bidi_run(const char32_t* run, size_t length, int level, int /*script*/,
                    void* opaque) {
  auto& context = *static_cast<LayoutContext*>(opaque);
  const size_t start = static_cast<size_t>(run - context.text->data());
  const size_t end = start + length;
  size_t a = start;
  int run_script = kScriptCommon;
  for (size_t i = start; i < end; ++i) {
    const int script = unicode_script(static_cast<int32_t>((*context.text)[i]));
    if (i == a) {
      run_script = script;
      continue;
    }
    if (is_common_script(script) || script == run_script) continue;
    if (is_common_script(run_script)) {
      run_script = script;
      continue;
    }
    shape_script_run(context, a, i, level);
    a = i;
    run_script = script;
  }
  if (a < end) shape_script_run(context, a, end, level);
}

// The nominal glyph of every character of each right-to-left cluster of several, in the font
// that shaped the cluster's first glyph.
void attach_nominal_glyphs(LaidOutLine& line, float size) {
  for (PlacedGlyph& glyph : line.glyphs) {
    if (!glyph.right_to_left || glyph.text.size() < 2 || !glyph.slot) continue;
    const FontSlot& slot = *glyph.slot;
    hb_font_t* font = slot.embedded_hb_font ? slot.embedded_hb_font : slot.hb_font;
    const FT_Face face = slot.embedded_hb_font ? slot.embedded_face : slot.face;
    if (!font) continue;
    const float upem = face && face->units_per_EM > 0 ? static_cast<float>(face->units_per_EM)
                                                       : 1000.0f;
    const float scale = size / (upem * 64.0f);
    glyph.nominal_glyphs.reserve(glyph.text.size());
    for (uint32_t c : glyph.text) {
      hb_codepoint_t gid = 0;
      NominalGlyph nominal;
      if (hb_font_get_nominal_glyph(font, c, &gid)) {
        nominal.gid = static_cast<uint32_t>(gid);
        nominal.x_advance = static_cast<float>(hb_font_get_glyph_h_advance(font, gid)) * scale;
      }
      glyph.nominal_glyphs.push_back(nominal);
    }
  }
}

}  // namespace

LaidOutLine build_visual_line(const std::vector<ShapedGlyph>& glyphs, float width,
                              const std::vector<char32_t>* text) {
  std::vector<ShapedGlyph> order = glyphs;
  int32_t highest = 0;
  for (const ShapedGlyph& glyph : order) highest = std::max(highest, glyph.level);
  for (int32_t level = highest; level >= 1; --level) {
    size_t i = 0;
    while (i < order.size()) {
      if (order[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && order[j].level >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  LaidOutLine line;
  line.width = width;
  for (const ShapedGlyph& g : order) {
    if (!g.has_ink) continue;
    line.ink_above = line.has_ink ? std::max(line.ink_above, g.ink_above) : g.ink_above;
    line.ink_below = line.has_ink ? std::max(line.ink_below, g.ink_below) : g.ink_below;
    line.has_ink = true;
  }
  line.glyphs.reserve(order.size());
  for (const ShapedGlyph& g : order) {
    line.glyphs.push_back({g.gid, g.x_advance, g.y_advance, g.x_offset, g.y_offset,
                           g.resource_name, g.slot, 0, {}, g.level % 2 != 0, {}});
  }
  // A cluster's glyphs stay together through the reordering (they share one level), in either
  // direction; its text goes to the first of them that is drawn.
  size_t i = 0;
  while (i < order.size()) {
    size_t j = i + 1;
    while (j < order.size() && order[j].text_start == order[i].text_start &&
           order[j].text_end == order[i].text_end) {
      ++j;
    }
    PlacedGlyph& first = line.glyphs[i];
    first.cluster_glyphs = static_cast<uint32_t>(j - i);
    if (text && order[i].text_end <= text->size()) {
      first.text.assign(text->begin() + order[i].text_start, text->begin() + order[i].text_end);
    }
    i = j;
  }
  return line;
}

std::vector<LaidOutLine> layout_text_lines(std::string_view text, FontSlotResolver resolver,
                                           float size, float wrap_width) {
  std::vector<LaidOutLine> lines;
  if (text.empty()) return lines;
  const std::vector<uint32_t> decoded = text_to_code_points(text);
  std::vector<char32_t> code_points(decoded.begin(), decoded.end());
  // A tab advances like a space: fonts map no glyph to it, and its missing glyph would show.
  std::replace(code_points.begin(), code_points.end(), U'\t', U' ');
  std::vector<ShapedGlyph> shaped;
  LayoutContext context{&code_points, &shaped, &resolver, size, std::nullopt, {}, {}, nullptr};
  int base_direction = kBidiBaseDetect;
  bidi_fragment_text(code_points.data(), code_points.size(), &base_direction, shape_bidi_run,
                     &context, 0);
  set_cluster_text_ends(shaped, code_points.size());

  // Lines are broken between clusters, never inside one.
  std::vector<ShapedGlyph> current;
  float width = 0.0f;
  bool has_space = false;
  size_t space_end = 0;  // glyphs of the current line up to and including its last space
  float width_through_space = 0.0f;
  auto emit = [&](const std::vector<ShapedGlyph>& glyphs, float line_width) {
    lines.push_back(build_visual_line(glyphs, line_width, &code_points));
    attach_nominal_glyphs(lines.back(), size);
  };
  size_t i = 0;
  while (i < shaped.size()) {
    size_t j = i + 1;
    while (j < shaped.size() && !shaped[j].cluster_start) ++j;
    float cluster_width = 0.0f;
    for (size_t n = i; n < j; ++n) cluster_width += shaped[n].x_advance;
    // The shaper's own index of the cluster's first glyph: text taken over from a glyphless
    // piece before it does not hide a line feed or a space.
    const size_t first_index = shaped[i].cluster;
    const bool in_text = first_index < code_points.size();
    const char32_t c = in_text ? code_points[first_index] : 0;
    const auto cluster_begin = shaped.begin() + static_cast<std::ptrdiff_t>(i);
    const auto cluster_end = shaped.begin() + static_cast<std::ptrdiff_t>(j);
    i = j;
    if (in_text && c == 0x0A) {
      emit(current, width);
      current.clear();
      width = 0.0f;
      has_space = false;
      continue;
    }
    const bool is_space = in_text && c == 0x20;
    if (!current.empty() && width + cluster_width > wrap_width) {
      if (is_space) {
        current.insert(current.end(), cluster_begin, cluster_end);
        emit(current, width + cluster_width);
        current.clear();
        width = 0.0f;
        has_space = false;
        continue;
      }
      if (has_space) {
        const auto split = current.begin() + static_cast<std::ptrdiff_t>(space_end);
        emit(std::vector<ShapedGlyph>(current.begin(), split), width_through_space);
        current.erase(current.begin(), split);
        width = 0.0f;
        for (const ShapedGlyph& rest : current) width += rest.x_advance;
        has_space = false;
      } else {
        emit(current, width);
        current.clear();
        width = 0.0f;
      }
    }
    current.insert(current.end(), cluster_begin, cluster_end);
    width += cluster_width;
    if (is_space) {
      has_space = true;
      space_end = current.size();
      width_through_space = width;
    }
  }
  if (!current.empty()) emit(current, width);
  return lines;
}

}  // namespace PelExtract
