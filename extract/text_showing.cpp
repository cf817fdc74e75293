#include "extract/text_showing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "extract/actual_text.h"
#include "extract/unicode_properties.h"
#include "pdf/limits.h"
#include "pdf/utf8.h"
#include "pdf_fonts/cid_cmaps.h"

namespace PelExtract {

namespace {

constexpr int32_t kReplacementCharacter = 0xFFFD;

// Windows-1252 assignments of 0x80..0x9F; 0 where the code page assigns nothing.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

struct PelCode {
  uint32_t value = 0;
  size_t length = 1;
};

PelCode next_code(const PelGraphicsState& state, std::span<const uint8_t> bytes, size_t position) {
  const size_t left = bytes.size() - position;
  const size_t n = std::min(static_cast<size_t>(std::max(state.bytes_per_code, 1)), left);
  PelCode code{bytes[position], 1};
  if (n <= 1) return code;
  const size_t limit = std::min<size_t>(n, 4);
  if (state.codespace_ranges != nullptr && !state.codespace_ranges->empty()) {
    for (size_t k = limit; k >= 1; --k) {
      uint32_t candidate = 0;
      for (size_t i = 0; i < k; ++i) candidate = (candidate << 8) | bytes[position + i];
      for (const PelCodeSpaceRange& range : *state.codespace_ranges) {
        if (range.bytes == static_cast<int32_t>(k) && candidate >= range.low &&
            candidate <= range.high) {
          return {candidate, k};
        }
      }
    }
    return code;
  }
  uint32_t value = 0;
  for (size_t i = 0; i < limit; ++i) value = (value << 8) | bytes[position + i];
  // Codes wider than four bytes keep their last four.
  for (size_t i = limit; i < n; ++i) value = (value << 8) | bytes[position + i];
  return {value, n};
}

float horizontal_width(const PelGraphicsState& state, int32_t code) {
  if (float width = 0.0f; dense_width(state.dense_codes, code, width)) return width;
  if (state.width_map != nullptr) {
    if (auto it = state.width_map->find(code); it != state.width_map->end()) return it->second;
    if (auto it = state.width_map->find(kDefaultWidthKey); it != state.width_map->end()) return it->second;
  }
  return code == 32 ? 0.33f : state.average_width;
}

// What a code stands for when its font maps it to no usable character: the code itself, read as
// Windows-1252 in the C1 range, when that is a character; a control code gives U+FFFD, so that no
// control character reaches the text while the glyph keeps its place.
uint32_t unmapped_code_point(int32_t code) {
  const uint32_t point = static_cast<uint32_t>(code);
  // A four-byte code of a UTF-16 CMap is a surrogate pair: the character beyond the BMP.
  const uint32_t high = point >> 16;
  const uint32_t low = point & 0xFFFF;
  if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
  }
  if (point >= 0x80 && point <= 0x9F && kWindows1252High[point - 0x80] != 0) {
    return kWindows1252High[point - 0x80];
  }
  if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) return kReplacementCharacter;
  return point;
}

// Under a UTF-8 CMap (UniGB-UTF8-H, UniJIS-UTF8-H) the code is the text, as under UTF-16.
uint32_t unmapped_code_point(const PelGraphicsState& state, int32_t code) {
  if (state.codespace_ranges != nullptr && is_utf8_codespace(*state.codespace_ranges)) {
    const uint32_t point = unicode_code_character(PelUnicodeCodeForm::utf8, static_cast<uint32_t>(code));
    if (point >= 0x20 && !(point >= 0x7F && point <= 0x9F)) return point;
  }
  return unmapped_code_point(code);
}

// The code's code points after the mapping rules, appended to `out` (at least one).
void map_code(const PelGraphicsState& state, int32_t code, std::vector<uint32_t>& out) {
  const std::vector<int32_t>* mapping = nullptr;
  if (!dense_unicode(state.dense_codes, code, mapping) && state.unicode_map != nullptr) {
    if (auto it = state.unicode_map->find(code); it != state.unicode_map->end()) {
      mapping = &it->second;
    }
  }
  const size_t start = out.size();
  if (mapping == nullptr || mapping->empty()) {
    out.push_back(unmapped_code_point(state, code));
    return;
  }
  for (int32_t value : *mapping) {
    uint32_t point = static_cast<uint32_t>(value);
    if (point >= 8 && point <= 13) point = 32;
    if (point >= 0x80 && point <= 0x9F && kWindows1252High[point - 0x80] != 0) {
      point = kWindows1252High[point - 0x80];
    }
    if (point <= 31 && point != 9 && point != 10 && point != 13) {
      out.resize(start);
      out.push_back(unmapped_code_point(state, code));
      return;
    }
    out.push_back(point);
  }
  // Mostly one valid character: nothing to sanitize.
  if (out.size() == start + 1 && is_scalar_non_zero(out.back())) return;
  sanitize_unicode_mapping_from(code, out, start);
}

bool is_finite_positive(float value, float floor) { return std::isfinite(value) && value > floor; }

// How far a program's advance may stray from the font's width for the code before its ink is not
// trusted: a factor, and an allowance in em for narrow glyphs.
constexpr float kInkMaxAdvanceRatio = 2.0f;
constexpr float kInkAdvanceSlack = 0.1f;

// The smallest page-space box holding an em-space box through the glyph's matrix.
PelBox transformed_box(const PelMatrix& m, const std::array<float, 4>& box) {
  PelBox out{};
  for (int i = 0; i < 4; ++i) {
    const float x = box[i % 2 == 0 ? 0 : 2];
    const float y = box[i < 2 ? 1 : 3];
    const float px = m[0] * x + m[2] * y + m[4];
    const float py = m[1] * x + m[3] * y + m[5];
    out = i == 0 ? PelBox{px, py, px, py}
                 : PelBox{std::min(out[0], px), std::min(out[1], py), std::max(out[2], px),
                          std::max(out[3], py)};
  }
  return out;
}

// Where renderers draw a glyph: its glyph matrix, upright at its origin (in vertical writing the
// pen less the position vector), and the width of its box along the baseline. Tz stretches a
// vertical glyph as well; poppler leaves its origin in place while pdfium and MuPDF stretch the
// position vector too, so such a glyph has the two matrices. A vertical glyph also keeps the
// box the reads give it, which runs down the column from its origin.
struct PelDrawnGlyph {
  std::array<PelMatrix, 2> matrices{};
  size_t count = 1;
  float width = 0.0f;
  bool vertical = false;
  PelMatrix read_matrix{};
  float read_advance = 0.0f;
};

PelDrawnGlyph vertical_drawn_glyph(const PelGraphicsState& state, int32_t code,
                                   const PelW2Metrics* listed, const PelMatrix& read_matrix,
                                   float read_advance) {
  const PelTextState& text = state.text;
  const PelMatrix& m = text.text_matrix;
  const float s = text.font_size;
  const float h = text.horizontal_scaling / 100.0f;
  PelDrawnGlyph drawn;
  drawn.vertical = true;
  drawn.read_matrix = read_matrix;
  drawn.read_advance = read_advance;
  drawn.width = horizontal_width(state, code);
  // Without /W2 the position vector is half the glyph's width across, 0.88 em up.
  const float vx = listed != nullptr ? listed->vx : drawn.width / 2.0f;
  const float vy = listed != nullptr ? listed->vy : 0.88f;
  drawn.count = h == 1.0f ? 1 : 2;
  for (size_t k = 0; k < drawn.count; ++k) {
    const float px = -vx * s * (k == 0 ? 1.0f : h);
    const float py = -vy * s + text.rise;
    const PelMatrix text_space = {s * h * m[0], s * h * m[1], s * m[2], s * m[3],
                                  m[0] * px + m[2] * py + m[4], m[1] * px + m[3] * py + m[5]};
    drawn.matrices[k] = concat_matrix(text_space, state.ctm);
  }
  return drawn;
}

// Whether the glyph lies under an area: by its ink where the font program gives it, wherever
// that lies, else by the band where renderers draw it (a substitute's glyph, when the font has no
// program); a glyph that draws nothing (an empty outline, invisible text over a scan) by its
// `read_band`, as it extracts as a letter all the same: the band, with the box the reads give a
// vertical glyph.
bool probe_glyph_meets_areas(PelGlyphSourceProbe& probe, const PelDrawnGlyph& drawn,
                             const PelBox& band, const PelBox& read_band, bool invisible,
                             const CodeWidthMap* font, int32_t code) {
  if (invisible) return probe_box_meets_areas(probe, read_band);
  if (!probe.resolve_ink || font == nullptr) return probe_box_meets_areas(probe, band);
  // Where no glyph of the font can have ink, only its band could meet an area: most glyphs of
  // a page lie far from every rectangle and need no look-up. The font's reach (its program's ink
  // with the box its descriptor declares) joined with the band grown by an em is where its ink
  // can be.
  if (probe.resolve_reach && probe.reach_font != font) {
    auto [known, added] = probe.reaches.try_emplace(font);
    if (added) known->second = probe.resolve_reach(font);
    probe.reach = known->second;
    probe.reach_font = font;
    probe.reach_placed = false;
  }
  if (probe.reach_font == font && probe.reach.kind != PelInkKind::unknown) {
    const PelMatrix& matrix = drawn.matrices[0];
    const std::array<float, 4> linear = {matrix[0], matrix[1], matrix[2], matrix[3]};
    if (!probe.reach_placed || linear != probe.reach_linear) {
      probe.reach_linear = linear;
      probe.reach_em = std::sqrt(std::fabs(matrix[0] * matrix[3] - matrix[1] * matrix[2]));
      probe.reach_at_origin = transformed_box({linear[0], linear[1], linear[2], linear[3], 0, 0},
                                              probe.reach.box);
      probe.reach_placed = true;
    }
    const float em = probe.reach_em;
    PelBox span = {read_band[0] - em, read_band[1] - em, read_band[2] + em, read_band[3] + em};
    for (size_t k = 0; k < drawn.count && probe.reach.kind == PelInkKind::box; ++k) {
      const PelMatrix& m = drawn.matrices[k];
      const PelBox reach =
          k == 0 ? PelBox{probe.reach_at_origin[0] + m[4], probe.reach_at_origin[1] + m[5],
                          probe.reach_at_origin[2] + m[4], probe.reach_at_origin[3] + m[5]}
                 : transformed_box(m, probe.reach.box);
      span = {std::min(span[0], reach[0]), std::min(span[1], reach[1]),
              std::max(span[2], reach[2]), std::max(span[3], reach[3])};
    }
    if (!probe_ink_meets_areas(probe, span)) return false;
  }
  const float width = drawn.width;
  // A glyph whose whole band lies inside a rectangle has its ink there too.
  if (probe_box_inside_an_area(probe, band)) return true;
  const PelGlyphInk ink = probe.resolve_ink(font, code);
  // A program whose glyph is far wider or narrower than the width the font gives the code was
  // likely reached by another glyph than the one drawn: its ink is not trusted.
  const bool trusted = ink.advance < 0.0f || !(width > 0.0f) ||
                       (ink.advance <= kInkMaxAdvanceRatio * width + kInkAdvanceSlack &&
                        ink.advance * kInkMaxAdvanceRatio + kInkAdvanceSlack >= width);
  if (trusted && ink.kind == PelInkKind::box) {
    for (size_t k = 0; k < drawn.count; ++k)
      if (probe_ink_meets_areas(probe, transformed_box(drawn.matrices[k], ink.box))) return true;
    return false;
  }
  return probe_box_meets_areas(probe, ink.kind == PelInkKind::blank ? read_band : band);
}

// The band a glyph is judged by without its ink stands for what a substitute, or a program not
// read, may draw: never thinner than the usual band, whatever the font's descriptor says.
constexpr float kBandLeastAscent = 0.8f;
constexpr float kBandLeastDescent = -0.2f;

// A glyph that lies under one of the probe's areas is recorded with the operator and string
// position it came from and its advance as a TJ number.
void probe_glyph(PelGlyphSourceProbe& probe, const PelDrawnGlyph& drawn, float declared_ascent,
                 float declared_descent, size_t offset, size_t length, float adjustment,
                 int32_t render_mode, const CodeWidthMap* font, int32_t code) {
  if (probe.areas.empty()) return;
  const float ascent = std::max(declared_ascent, kBandLeastAscent);
  const float descent = std::min(declared_descent, kBandLeastDescent);
  const bool clipping = render_mode >= kFirstClippingRenderMode;
  if (clipping) ++probe.clip_glyphs_shown;
  // The band where renderers draw the glyph, upright at its origin; for a vertical glyph that
  // draws nothing, which is known only where the reads place it, the box they give it too.
  PelBox band{};
  bool flat = false;
  const auto join = [](PelBox& into, const PelBox& box, bool first) {
    into = first ? box
                 : PelBox{std::min(into[0], box[0]), std::min(into[1], box[1]),
                          std::max(into[2], box[2]), std::max(into[3], box[3])};
  };
  for (size_t k = 0; k < drawn.count && !flat; ++k) {
    PelBox box{};
    flat = !glyph_box(drawn.matrices[k], drawn.width, 0, ascent, descent, box);
    join(band, box, k == 0);
  }
  PelBox read_band = band;
  if (PelBox box{}; !flat && drawn.vertical &&
                    glyph_box(drawn.read_matrix, drawn.read_advance, 1, ascent, descent, box))
    join(read_band, box, false);
  if (flat) {
    // A flattened glyph (no size, no scaling) is still read: its baseline stands for its box.
    const PelMatrix& matrix = drawn.matrices[0];
    const float ex = matrix[4] + drawn.width * matrix[0];
    const float ey = matrix[5] + drawn.width * matrix[1];
    const PelBox box = {std::min(matrix[4], ex), std::min(matrix[5], ey), std::max(matrix[4], ex),
                        std::max(matrix[5], ey)};
    if (!probe_box_meets_areas(probe, box)) return;
  } else if (!probe_glyph_meets_areas(probe, drawn, band, read_band,
                                      render_mode == kInvisibleRenderMode, font, code)) {
    return;
  }
  if (clipping) ++probe.clip_glyphs_removed;
  PelProbeGlyph glyph;
  glyph.op = record_current_operator(probe);
  glyph.element = probe.element;
  glyph.offset = static_cast<uint32_t>(offset);
  glyph.length = static_cast<uint32_t>(length);
  glyph.adjustment = adjustment;
  probe.glyphs.push_back(glyph);
}

// Hands the pending glyphs to ActualText matching when a span is open, else to the builder;
// glyphs of a span whose ActualText is used up add nothing, as that text already stood for them.
void emit_pending(PelContentRun& run) {
  // A probed run builds no text; only ActualText matching, which changes what later runs read,
  // has to happen as in extraction.
  if (run.page.probe != nullptr && run.marked_content.empty()) return;
  const std::vector<PelPendingGlyph>& pending = run.pending->glyphs;
  const std::vector<uint32_t>& points = run.pending->extra_code_points;
  if (PelMarkedContentEntry* entry = find_open_actual_text_entry(run.marked_content)) {
    const uint64_t placed_before = run.page.glyphs_placed;
    run.replacement_span = entry->replacement_span;
    match_actual_text(run, pending, *entry);
    run.replacement_span = 0;
    if (run.page.glyphs_placed != placed_before) entry->last_glyph = run.page.glyphs_placed;
    return;
  }
  if (glyphs_replaced_by_actual_text(run.marked_content)) return;
  if (run.page.builder.repeat_search_outgrows_caches()) {
    for (const PelPendingGlyph& glyph : pending) {
      if (glyph.outside_clip) continue;
      run.page.builder.prefetch_repeat_search(glyph.code_point, glyph.matrix[4], glyph.matrix[5]);
    }
  }
  for (const PelPendingGlyph& glyph : pending) {
    if (glyph.outside_clip) continue;
    emit_glyph_char(run, glyph.code_point, glyph.width, glyph.matrix, true);
    for (uint32_t i = 0; i < glyph.extra_count; ++i) {
      emit_glyph_char(run, points[glyph.extra_first + i], 0.0f, glyph.matrix, false);
    }
  }
}

}  // namespace

void sanitize_unicode_mapping_from(int32_t raw_code, std::vector<uint32_t>& code_points,
                                   size_t first) {
  const auto kept = std::remove_if(code_points.begin() + static_cast<std::ptrdiff_t>(first),
                                   code_points.end(),
                                   [](uint32_t point) { return !is_scalar_non_zero(point); });
  code_points.erase(kept, code_points.end());
  if (code_points.size() == first) code_points.push_back(unmapped_code_point(raw_code));
}

std::vector<uint32_t> sanitize_unicode_mapping(int32_t raw_code,
                                               const std::vector<uint32_t>& code_points) {
  std::vector<uint32_t> kept = code_points;
  sanitize_unicode_mapping_from(raw_code, kept, 0);
  return kept;
}

int32_t sanitize_code_point(int64_t code_point) {
  if (!is_scalar_non_zero(code_point)) return kReplacementCharacter;
  return static_cast<int32_t>(code_point);
}

PelMatrix current_text_glyph_matrix(const PelGraphicsState& state) {
  const PelTextState& t = state.text;
  const PelMatrix& m = t.text_matrix;
  const float s = t.font_size;
  const float h = t.horizontal_scaling / 100.0f;
  const float r = t.rise;
  const PelMatrix text_space = {s * h * m[0], s * h * m[1], s * m[2], s * m[3],
                                r * m[2] + m[4], r * m[3] + m[5]};
  return concat_matrix(text_space, state.ctm);
}

bool glyph_outside_clip(const PelMatrix& matrix, float width, int32_t vertical, float ascent,
                        float descent, const PelBox& clip) {
  // Nearly every glyph starts inside the clip. Its origin is an end of the glyph's baseline and
  // the box spans both sides of the baseline, so the box then reaches into the clip on both axes.
  const float e = matrix[4], f = matrix[5];
  if (e > clip[0] && e < clip[2] && f > clip[1] && f < clip[3]) return false;
  return glyph_box_outside_clip(matrix, width, vertical, ascent, descent, clip);
}

bool glyph_box_outside_clip(const PelMatrix& matrix, float width, int32_t vertical, float ascent,
                            float descent, const PelBox& clip) {
  PelBox box{};
  if (!glyph_box(matrix, width, vertical, ascent, descent, box)) return false;
  return box[2] <= clip[0] || box[3] <= clip[1] || box[0] >= clip[2] || box[1] >= clip[3];
}

bool glyph_box(const PelMatrix& matrix, float width, int32_t vertical, float ascent,
               float descent, PelBox& box) {
  const float a = matrix[0], b = matrix[1], c = matrix[2], d = matrix[3];
  const float e = matrix[4], f = matrix[5];
  const float g = std::sqrt(std::fabs(a * d - b * c));
  if (!(g > 0.0f)) return false;
  const float dx = vertical == 1 ? -c : a;
  const float dy = vertical == 1 ? -d : b;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0.0f)) return false;
  float sx = e, sy = f, ex = e + width * dx, ey = f + width * dy;
  if (vertical == 1) {
    sx = e - width * dx;
    sy = f - width * dy;
    ex = e;
    ey = f;
  }
  const float asc = is_finite_positive(ascent, 0.01f) ? ascent : 0.8f;
  const float dsc = is_finite_positive(-descent, 0.01f) ? -descent : 0.2f;
  const float ux = -dy / length * g;
  const float uy = dx / length * g;
  const float xs[4] = {sx + asc * ux, sx - dsc * ux, ex + asc * ux, ex - dsc * ux};
  const float ys[4] = {sy + asc * uy, sy - dsc * uy, ey + asc * uy, ey - dsc * uy};
  float x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, xs[i]);
    x1 = std::max(x1, xs[i]);
    y0 = std::min(y0, ys[i]);
    y1 = std::max(y1, ys[i]);
  }
  box = {x0, y0, x1, y1};
  return true;
}

void emit_glyph_char(PelContentRun& run, int64_t code_point, float width, const PelMatrix& matrix,
                     bool primary) {
  PelGraphicsState& state = run.state;
  if (primary) ++run.page.glyphs_placed;
  const int32_t code = sanitize_code_point(code_point);
  switch (unicode_bidi_class(code)) {
    case kBidiClassR:
    case kBidiClassAL:
    case kBidiClassAN:
      state.right_to_left = 1;
      break;
    case kBidiClassCS:
    case kBidiClassNSM:
    case kBidiClassBN:
    case kBidiClassB:
    case kBidiClassS:
    case kBidiClassWS:
    case kBidiClassON:
      break;
    default:
      state.right_to_left = 0;
      break;
  }
  // A probed run reads positions, not text; everything up to here (ActualText consumed, the
  // text position moved) happens as in extraction.
  if (run.page.probe != nullptr) return;
  const int32_t color =
      state.render_mode == 1 || state.render_mode == 5 ? state.stroke_color : state.fill_color;
  const PelFontName& shared_name = state.text.shared_font_name;
  const PelGlyphStyle style{.font = state.text.font_name,
                            .font_name = shared_name.text ? &shared_name : nullptr,
                            .font_size = state.text.font_size,
                            .color = color,
                            .bold = state.bold,
                            .italic = state.italic,
                            .serif = state.serif,
                            .monospace = state.monospace,
                            .vertical = state.text.vertical,
                            .ascent = state.ascent,
                            .descent = state.descent,
                            .rtl = state.right_to_left,
                            .replacement_span = run.replacement_span};
  run.page.builder.add_char(code, width, matrix, style, primary);
}

void show_text_string(PelContentRun& run, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  PelGraphicsState& state = run.state;
  PelTextState& text = state.text;
  const bool vertical = text.vertical == 1;
  const float s = text.font_size;
  const float h = text.horizontal_scaling / 100.0f;
  const float r = text.rise;
  if (!run.pending) run.pending = std::make_shared<PelPendingString>();
  // Emission below only adds characters, so the run's buffers are free again on the next call.
  std::vector<PelPendingGlyph>& pending = run.pending->glyphs;
  std::vector<uint32_t>& points = run.pending->extra_code_points;
  pending.clear();
  points.clear();
  pending.reserve(std::min(bytes.size(), kContentMaxPendingGlyphs));
  size_t position = 0;
  while (position < bytes.size()) {
    if (pending.size() == kContentMaxPendingGlyphs) {
      emit_pending(run);
      pending.clear();
      points.clear();
    }
    const PelCode code = next_code(state, bytes, position);
    const int32_t code_value = static_cast<int32_t>(code.value);
    PelMatrix& m = text.text_matrix;
    PelPendingGlyph& glyph = pending.emplace_back();
    float w = 0.0f;
    PelMatrix text_space{};
    const PelW2Metrics* listed = nullptr;  // the code's /W2 entry
    if (!vertical) {
      w = horizontal_width(state, code_value);
      text_space = {s * h * m[0], s * h * m[1], s * m[2],
                    s * m[3],     r * m[2] + m[4], r * m[3] + m[5]};
    } else {
      PelW2Metrics metrics{-1.0f, state.average_width * 0.5f, 0.88f};
      if (state.w2_map != nullptr) {
        auto it = state.w2_map->find(code_value);
        if (it != state.w2_map->end()) {
          metrics = it->second;
          listed = &it->second;
        }
      }
      w = metrics.w1y;
      const float px = -metrics.vx * s;
      const float py = -metrics.vy * s + r;
      text_space = {s * m[0], s * m[1], s * m[2], s * m[3], m[0] * px + m[2] * py + m[4],
                    m[1] * px + m[3] * py + m[5]};
    }
    glyph.matrix = concat_matrix(text_space, state.ctm);
    glyph.outside_clip = state.clip_active &&
                         glyph_outside_clip(glyph.matrix, w, text.vertical, state.ascent,
                                            state.descent, state.clip);
    const size_t first = points.size();
    map_code(state, code_value, points);
    glyph.code_point = static_cast<int32_t>(points[first]);
    glyph.extra_first = static_cast<uint32_t>(first + 1);
    glyph.extra_count = static_cast<uint32_t>(points.size() - first - 1);
    // Word spacing belongs to the single-byte code 32 alone, in simple and composite fonts alike.
    const bool word_space = !vertical && code.value == 32 && code.length == 1;
    const float tc = text.char_spacing;
    const float tw = word_space ? text.word_spacing : 0.0f;
    if (PelGlyphSourceProbe* probe = run.page.probe) {
      // Where renderers draw it, read before the text position moves on.
      probe_glyph(*probe,
                  vertical ? vertical_drawn_glyph(state, code_value, listed, glyph.matrix, w)
                           : PelDrawnGlyph{{glyph.matrix}, 1, w},
                  state.ascent, state.descent, position, code.length,
                  std::fabs(s) > 0.0f ? -(tc + s * w + tw) * 1000.0f / s : 0.0f,
                  state.render_mode, state.width_map, code_value);
    }
    if (!vertical) {
      const float adv = (tc + s * w + tw) * h;
      m[4] += adv * m[0];
      m[5] += adv * m[1];
    } else {
      const float adv = tc + s * w;
      m[4] += adv * m[2];
      m[5] += adv * m[3];
    }
    glyph.width = std::fabs(s) > 0.001f ? w + tc / s + tw / s : w;
    position += code.length;
  }

  emit_pending(run);
}

}  // namespace PelExtract
