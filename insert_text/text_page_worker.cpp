#include "insert_text/text_page_worker.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include "extract/page_box.h"
#include "extract/page_extraction.h"
#include "extract/unicode_properties.h"
#include "insert_text/line_layout.h"
#include "insert_text/page_content_links.h"
#include "insert_text/text_normalization.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

constexpr float kLineStep = 1.2f;
constexpr float kFakeBoldLineWidth = 0.03f;
constexpr float kFakeItalicSkew = 0.2125f;
constexpr float kQuarterTurnTolerance = 1e-4f;
constexpr int kFillTextMode = 0;
constexpr int kFillStrokeTextMode = 2;
constexpr int kInvisibleTextMode = 3;
// A combining mark's share of its cluster's advance, against a letter's 1.
constexpr float kMarkShare = 0.01f;
// How far a character's span of a right-to-left cluster reaches into the next: in points, and
// as a share of a letter's width.
constexpr float kSpanOverlap = 0.002f;
constexpr float kSpanOverlapShare = 0.0005f;


void append_line(std::string& content, const char* format, ...) __attribute__((format(printf, 2, 3)));

void append_line(std::string& content, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length > 0) {
    std::string line(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    line.resize(static_cast<size_t>(length));
    replace_commas_with_points(line);
    content += line;
  }
  va_end(again);
}

bool is_right_to_left(const std::string& text) {
  for (uint32_t c : text_to_code_points(text)) {
    const int bidi = unicode_bidi_class(static_cast<int32_t>(c));
    if (bidi == kBidiClassR || bidi == kBidiClassAL || bidi == kBidiClassRLE ||
        bidi == kBidiClassRLO) {
      return true;
    }
  }
  return false;
}

// How a glyph is turned in user space so that it stands upright in display space: the images of
// the display's unit vectors to the right and upwards, snapped to the quarter turns a page can
// have (the display matrix carries rounding noise from its sine and cosine).
struct GlyphFrame {
  float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
  bool is_identity() const { return a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f; }
};

float snapped_unit(float value) {
  const float nearest = std::round(value);
  // Adding zero turns a negative zero into a positive one, so it prints "0.0000".
  return (std::fabs(value - nearest) < kQuarterTurnTolerance ? nearest : value) + 0.0f;
}

GlyphFrame glyph_frame(const PelMatrix& inverse) {
  return {snapped_unit(inverse[0]), snapped_unit(inverse[1]), snapped_unit(-inverse[2]),
          snapped_unit(-inverse[3])};
}

// Whether a reader that follows the ToUnicode map gets the cluster's own text from its only
// glyph here.
bool extracts_as_itself(const ToUnicodeMaps& tounicode_maps, const PlacedGlyph& glyph) {
  const auto map = tounicode_maps.find(glyph.slot);
  if (map == tounicode_maps.end()) return glyph.text.empty();
  const auto entry = map->second.find(glyph.gid);
  if (entry == map->second.end()) return glyph.text.empty();
  return entry->second == glyph.text;
}

float ascent_ratio(const FontSlot& slot) {
  const FT_Face face = slot.embedded_face ? slot.embedded_face : slot.face;
  if (!face || face->units_per_EM == 0) return 0.8f;
  return static_cast<float>(face->ascender) / static_cast<float>(face->units_per_EM);
}

// How far the block's ink reaches above the first baseline (negative: it starts below it) and
// below it, with the lines `step` apart; lines without ink take the primary font's ascent.
std::pair<float, float> block_ink(const std::vector<LaidOutLine>& lines, float step, float size,
                                  const FontSlot& primary) {
  bool any = false;
  float above = 0.0f;
  float below = 0.0f;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (!lines[n].has_ink) continue;
    const float shift = static_cast<float>(n) * step;
    const float line_above = lines[n].ink_above - shift;
    const float line_below = lines[n].ink_below + shift;
    above = any ? std::max(above, line_above) : line_above;
    below = any ? std::max(below, line_below) : line_below;
    any = true;
  }
  if (any) return {above, below};
  const float ascent = ascent_ratio(primary) * size;
  return {ascent, static_cast<float>(lines.size() - 1) * step + size - ascent};
}

bool is_mark(uint32_t c) {
  const int category = unicode_general_category(static_cast<int32_t>(c));
  return category == kCategoryMn || category == kCategoryMc || category == kCategoryMe;
}

// The invisible glyph that carries each character of a right-to-left cluster (see below): the
// letter's own glyph where the font has one that advances and that stands for the letter alone,
// for a mark the carrier of the letter before it; `widest`, the cluster's widest glyph, where
// there is no such letter.
std::vector<PlacedGlyph> letter_bearers(const ToUnicodeMaps& tounicode_maps,
                                        const PlacedGlyph& head, const PlacedGlyph& widest) {
  const std::vector<uint32_t>& text = head.text;
  const auto map = tounicode_maps.find(head.slot);
  auto own_glyph = [&](size_t k) -> std::optional<PlacedGlyph> {
    if (map == tounicode_maps.end() || k >= head.nominal_glyphs.size() || is_mark(text[k])) {
      return std::nullopt;
    }
    const NominalGlyph& nominal = head.nominal_glyphs[k];
    const auto entry = map->second.find(nominal.gid);
    if (nominal.gid == 0 || nominal.x_advance <= 0.0f || entry == map->second.end() ||
        entry->second != std::vector<uint32_t>{text[k]}) {
      return std::nullopt;
    }
    PlacedGlyph glyph = head;
    glyph.gid = nominal.gid;
    glyph.x_advance = nominal.x_advance;
    return glyph;
  };
  PlacedGlyph fallback = widest;
  for (size_t k = 0; k < text.size(); ++k) {
    if (auto glyph = own_glyph(k)) {
      fallback = *glyph;
      break;
    }
  }
  std::vector<PlacedGlyph> bearers;
  bearers.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    if (auto glyph = own_glyph(k)) {
      bearers.push_back(*glyph);
    } else {
      bearers.push_back(bearers.empty() ? fallback : bearers.back());
    }
    bearers.back().x_offset = 0.0f;
    bearers.back().y_offset = 0.0f;
    bearers.back().cluster_glyphs = 0;
    bearers.back().text.clear();
    bearers.back().nominal_glyphs.clear();
  }
  return bearers;
}

// Readers reverse a right-to-left line character by character, a glyph's several characters
// included (a ligature of lam and alef reads alef, lam; a letter with its vowel mark reads mark,
// letter), or else keep each glyph's characters in their order: a cluster of several characters
// reads back right in both only when each of them stands alone, in visual order. Each character
// gets a span of its own whose text is carried by an invisible glyph squeezed into the
// character's share of the cluster's advance, the first character rightmost; a combining mark's
// share is a sliver at the left of its letter's, so that no reader sees a gap between them.
// The carrier of a letter is the letter's own glyph, and a mark's that of the letter before it:
// readers that take a character's direction from its glyph (PyMuPDF) then see right-to-left
// letters throughout, also in words where every letter carries a mark or where a mark is drawn
// first on the line.
// The cluster's visible glyphs go into the last span, behind its carrier, whose text then already
// stands for them: the carrier, a letter's glyph, is the span's first glyph for readers that
// take the replacement text's direction from it, and readers that take a span's extent from its
// first glyph's origin to its last glyph's end see the first character's share only (the
// cluster's glyphs end where that share ends).
// False, with nothing written, for a cluster that does not advance.
template <class DrawGlyph>
bool draw_right_to_left_cluster(const ToUnicodeMaps& tounicode_maps, const LaidOutLine& line,
                                size_t first, size_t count, const std::vector<float>& pens,
                                float h, DrawGlyph& draw_glyph, std::string& content,
                                int visible_mode) {
  const std::vector<uint32_t>& text = line.glyphs[first].text;
  float advance = 0.0f;
  size_t carrier = first + count;
  for (size_t n = first; n < first + count; ++n) {
    advance += line.glyphs[n].x_advance;
    if (line.glyphs[n].x_advance > 0.0f &&
        (carrier == first + count || line.glyphs[n].x_advance > line.glyphs[carrier].x_advance)) {
      carrier = n;
    }
  }
  if (carrier == first + count || advance <= 0.0f) return false;
  auto weight = [](uint32_t c) { return is_mark(c) ? kMarkShare : 1.0f; };
  float weights = 0.0f;
  for (uint32_t c : text) weights += weight(c);
  const float unit = h * advance / weights;
  // Each span reaches a little into the next, beyond the rounding of the written positions: a
  // reader that finds only one-character words on a line takes the narrowest gap between them
  // for a word space. Less than a mark's sliver, which stays left of its letter.
  const float overlap =
      std::min(std::max(kSpanOverlap, unit * kSpanOverlapShare), unit * kMarkShare * 0.5f);
  const std::vector<PlacedGlyph> bearers =
      letter_bearers(tounicode_maps, line.glyphs[first], line.glyphs[carrier]);
  auto draw_visible = [&] {
    for (size_t n = first; n < first + count; ++n) draw_glyph(line.glyphs[n], pens[n], h);
  };
  float at = pens[first];
  for (size_t k = 0; k < text.size(); ++k) {
    const uint32_t c = text[text.size() - 1 - k];
    const float share = unit * weight(c);
    append_line(content, "/Span << /ActualText <FEFF%s> >> BDC\n", utf16_hex({c}).c_str());
    const PlacedGlyph& bearer = bearers[text.size() - 1 - k];
    append_line(content, "%d Tr\n", kInvisibleTextMode);
    draw_glyph(bearer, at, (share + overlap) / bearer.x_advance);
    append_line(content, "%d Tr\n", visible_mode);
    if (k + 1 == text.size()) draw_visible();
    append_line(content, "EMC\n");
    at += share;
  }
  return true;
}

void draw_item(TextInsertWorkerContext& context, const TextInsertItem& item, FontSlot* primary,
               const PelMatrix& inverse, std::string& content) {
  const float x0 = item.rect[0], y0 = item.rect[1], x1 = item.rect[2], y1 = item.rect[3];
  const float box_width = x1 - x0;
  if (box_width <= 0.0f || y1 - y0 <= 0.0f || !primary) return;
  // Values the bindings refuse; an engine caller that passes them gets nothing drawn.
  if (!std::isfinite(box_width) || !std::isfinite(y1 - y0) || !std::isfinite(item.size)) return;
  const std::string text = code_points_to_text(insertion_code_points(item.text));
  float size = item.size;
  float scale = 1.0f;
  const FontSlotResolver resolver = plain_slot_resolver(context.font_set_view, item);
  auto layout = [&](float wrap) {
    std::lock_guard<std::mutex> lock(shaping_mutex);
    return layout_text_lines(text, resolver, size, wrap);
  };
  std::vector<LaidOutLine> lines;
  if (item.multiline) {
    lines = layout(box_width);
  } else {
    lines = layout(kNoWrapWidth);
    float total = 0.0f;
    for (const LaidOutLine& line : lines) total += line.width;
    if (total > box_width && total > 0.0f) {
      if (context.fit_spacing) {
        scale = box_width / total;
      } else {
        size = size * box_width / total;
        lines = layout(kNoWrapWidth);
      }
    }
  }
  if (lines.empty()) return;
  append_line(content, "BT\n");
  // Components beyond 0..255 are clamped, as rectangle colours are.
  auto component = [](int32_t value) {
    return static_cast<float>(std::clamp(value, 0, 255)) / 255.0f;
  };
  const float r = component(item.color[0]);
  const float g = component(item.color[1]);
  const float b = component(item.color[2]);
  append_line(content, "%.3f %.3f %.3f rg\n", r, g, b);
  const bool fake_bold = item.bold && !primary->bold;
  if (fake_bold) {
    append_line(content, "2 Tr\n");
    append_line(content, "%.3f %.3f %.3f RG\n", r, g, b);
    append_line(content, "%.4f w\n", size * kFakeBoldLineWidth);
  }
  const float skew = (item.italic && !primary->italic) ? kFakeItalicSkew : 0.0f;
  const bool rtl = is_right_to_left(text);
  // The lines' ink is centred as one block; a block taller than its box starts at the box's top.
  const auto [above, below] = block_ink(lines, size * kLineStep, size, *primary);
  const float lead = (y1 - y0 - (above + below)) * 0.5f;
  float baseline = std::min(y0 + (lead > 0.0f ? lead : 0.0f) + above, y1);
  const std::string* selected = nullptr;
  const GlyphFrame frame = glyph_frame(inverse);
  auto draw_glyph = [&](const PlacedGlyph& glyph, float pen, float h) {
    const std::string* name =
        (glyph.resource_name && !glyph.resource_name->empty()) ? glyph.resource_name
                                                               : &primary->resource_name;
    if (!selected || *selected != *name) {
      append_line(content, "%s %.3f Tf\n", name->c_str(), size);
      selected = name;
    }
    const float dx = pen + glyph.x_offset;
    const float dy = baseline - glyph.y_offset;
    const float ux = inverse[0] * dx + inverse[2] * dy + inverse[4];
    const float uy = inverse[1] * dx + inverse[3] * dy + inverse[5];
    if (frame.is_identity()) {
      append_line(content, "%.4f 0 %.4f 1 %.3f %.3f Tm\n", h, skew, ux, uy);
    } else {
      // The glyph's own scale and skew, then the turn that sets it upright for the viewer.
      append_line(content, "%.4f %.4f %.4f %.4f %.3f %.3f Tm\n", h * frame.a + 0.0f,
                  h * frame.b + 0.0f, skew * frame.a + frame.c + 0.0f,
                  skew * frame.b + frame.d + 0.0f, ux, uy);
    }
    append_line(content, "<%04X> Tj\n", glyph.gid);
  };
  std::vector<float> pens;
  for (const LaidOutLine& line : lines) {
    float pen = x0;
    if (rtl && box_width > line.width) pen = x1 - line.width;
    float h = scale;
    if (context.fit_spacing && line.width > box_width && line.width > 0.0f) {
      h = box_width / line.width;
    }
    pens.resize(line.glyphs.size());
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
      pens[i] = pen;
      pen += h * line.glyphs[i].x_advance;
    }
    size_t i = 0;
    while (i < line.glyphs.size()) {
      const PlacedGlyph& first = line.glyphs[i];
      const size_t count = std::clamp<size_t>(first.cluster_glyphs, 1, line.glyphs.size() - i);
      if (first.right_to_left && first.text.size() > 1 &&
          draw_right_to_left_cluster(context.tounicode_maps, line, i, count, pens, h, draw_glyph,
                                     content, fake_bold ? kFillStrokeTextMode : kFillTextMode)) {
        i += count;
        continue;
      }
      if (count == 1 && extracts_as_itself(context.tounicode_maps, first)) {
        draw_glyph(first, pens[i], h);
        ++i;
        continue;
      }
      // The cluster's text stands once, as ActualText, for all its glyphs, drawn in visual
      // order. Readers take the span's extent from its first glyph's origin to its last glyph's
      // advance: when a glyph that does not advance the pen (a mark, a joiner) would open or
      // close the span, the outermost glyph that does is shown there once more, invisibly, so
      // the span covers the cluster from edge to edge.
      size_t leftmost = i + count;
      size_t rightmost = i + count;
      for (size_t n = i; n < i + count; ++n) {
        if (line.glyphs[n].x_advance == 0.0f) continue;
        if (leftmost == i + count) leftmost = n;
        rightmost = n;
      }
      auto show_invisibly = [&](size_t n) {
        append_line(content, "%d Tr\n", kInvisibleTextMode);
        draw_glyph(line.glyphs[n], pens[n], h);
        append_line(content, "%d Tr\n", fake_bold ? kFillStrokeTextMode : kFillTextMode);
      };
      append_line(content, "/Span << /ActualText <FEFF%s> >> BDC\n",
                  utf16_hex(first.text).c_str());
      if (leftmost != i + count && leftmost != i) show_invisibly(leftmost);
      for (size_t n = i; n < i + count; ++n) draw_glyph(line.glyphs[n], pens[n], h);
      if (rightmost != i + count && rightmost != i + count - 1) show_invisibly(rightmost);
      append_line(content, "EMC\n");
      i += count;
    }
    baseline += size * kLineStep;
  }
  if (fake_bold) append_line(content, "0 Tr\n");
  append_line(content, "ET\n");
}

}  // namespace

void replace_commas_with_points(std::string& text) {
  std::replace(text.begin(), text.end(), ',', '.');
}

void insert_text_page_worker(TextInsertWorkerContext& context) {
  for (;;) {
    const uint64_t j = context.next_job.fetch_add(1);
    if (j >= context.jobs.size()) return;
    const auto& [page_index, items] = context.jobs[j];
    PelPageBox box;
    std::string resources;
    std::vector<int32_t> old_streams;
    {
      std::lock_guard<std::mutex> lock(context.document_mutex);
      box = collect_page_box(context.document, page_index);
    }
    // The document's loads take its own locks; pages read their resources and streams at once.
    resources = resources_with_fonts(context.document, page_index, context.font_resources);
    old_streams = page_content_stream_numbers(context.document, page_index);
    const PelMatrix inverse = invert_matrix(box_display_matrix(box));

    std::vector<FontSlot*> slots;
    if (auto it = context.primary_slots.find(page_index); it != context.primary_slots.end()) {
      slots = it->second;
    }
    std::string content = "q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\n";
    for (size_t k = 0; k < items.size(); ++k) {
      draw_item(context, items[k], k < slots.size() ? slots[k] : nullptr, inverse, content);
    }
    content += "Q\n";
    const ContentBalance balance = page_content_balance(context.document, page_index);
    {
      std::lock_guard<std::mutex> lock(context.results_mutex);
      context.page_contents[page_index] = {std::move(content), balance, std::move(resources),
                                           std::move(old_streams)};
    }
    const int32_t done = context.pages_done.fetch_add(1) + 1;
    if (context.progress) context.progress(done, context.total_pages);
  }
}

}  // namespace PelExtract
