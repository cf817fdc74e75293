#include "extract/actual_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <unordered_map>

#include "extract/glyph_source_probe.h"
#include "extract/text_showing.h"
#include "extract/unicode_properties.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "pdf/utf8.h"
#include "pdf_fonts/encodings.h"

namespace PelExtract {

namespace {

const std::unordered_map<int32_t, int32_t>& win_ansi_text_map() {
  static const std::unordered_map<int32_t, int32_t> map = [] {
    const EncodingMap encoding = encoding_table_to_unicode(kWinAnsiEncodingNames);
    return std::unordered_map<int32_t, int32_t>(encoding.begin(), encoding.end());
  }();
  return map;
}

bool skip_space_and_comment_bytes(const std::vector<uint8_t>& buffer, size_t& position) {
  skip_content_space_and_comments(buffer, position);
  return position < buffer.size();
}

// The glyph matrix of `glyph` with its origin moved by its width along its advance direction.
PelMatrix matrix_after(const PelPendingGlyph& glyph, int32_t vertical) {
  PelMatrix m = glyph.matrix;
  const float dx = vertical == 1 ? m[2] : m[0];
  const float dy = vertical == 1 ? m[3] : m[1];
  m[4] += glyph.width * dx;
  m[5] += glyph.width * dy;
  return m;
}

void push_marked_content(PelContentRun& run, PelMarkedContentEntry entry) {
  if (run.marked_content.size() >= kContentMaxMarkedContentDepth) {
    ++run.marked_content_overflow;
    return;
  }
  run.marked_content.push_back(std::move(entry));
}

}  // namespace

std::vector<uint32_t> decode_pdf_text_string(std::span<const uint8_t> bytes) {
  std::vector<uint32_t> out;
  if (bytes.empty()) return out;
  const bool big_endian = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
  const bool little_endian = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  if (big_endian || little_endian) {
    if (bytes.size() < 4) return out;
    auto unit_at = [&](size_t i) -> uint32_t {
      return big_endian ? (uint32_t{bytes[i]} << 8) | bytes[i + 1]
                        : (uint32_t{bytes[i + 1]} << 8) | bytes[i];
    };
    size_t i = 2;
    while (i + 1 < bytes.size()) {
      uint32_t unit = unit_at(i);
      i += 2;
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
        const uint32_t low = unit_at(i);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      if (unit != 0) out.push_back(unit);
    }
    return out;
  }
  const auto& map = win_ansi_text_map();
  out.reserve(bytes.size());
  for (uint8_t byte : bytes) {
    if (byte == 0) continue;
    if (byte < 128) {
      out.push_back(byte);
      continue;
    }
    auto it = map.find(byte);
    out.push_back(it != map.end() ? static_cast<uint32_t>(it->second) : byte);
  }
  return out;
}

std::vector<uint32_t> utf8_to_code_points(std::string_view text) {
  return decode_utf8(text, PelUtf8Check::kScalarValues);
}

bool find_actual_text(std::string_view dict_text, std::string& utf8) {
  utf8.clear();
  if (dict_text.empty()) return false;
  const std::vector<uint8_t> buffer(dict_text.begin(), dict_text.end());
  size_t position = 0;
  if (!skip_space_and_comment_bytes(buffer, position)) return false;
  if (position + 1 >= buffer.size() || buffer[position] != '<' || buffer[position + 1] != '<') {
    return false;
  }
  position += 2;
  PelContentValue key;
  PelContentValue value;
  while (skip_space_and_comment_bytes(buffer, position)) {
    if (buffer[position] == '>' && position + 1 < buffer.size() && buffer[position + 1] == '>') {
      return false;
    }
    if (!read_content_value(buffer, position, key)) {
      if (position < buffer.size()) ++position;
      continue;
    }
    if (key.type != kContentName) continue;
    if (!read_content_value(buffer, position, value)) continue;
    if (key.name != "ActualText" || value.type != kContentString) continue;
    for (uint32_t point : decode_pdf_text_string(value.bytes)) {
      if (point == 0x2028 || point == 0x2029) point = 0x0A;
      if (is_scalar_non_zero(point)) append_utf8(utf8, point);
    }
    return !utf8.empty();
  }
  return false;
}

std::vector<uint32_t> actual_text_of_operands(std::span<const PelContentValue> operands) {
  std::string utf8;
  for (size_t i = operands.size(); i-- > 0;) {
    const PelContentValue& operand = operands[i];
    if (operand.type != kContentDict || operand.dict_text.empty()) continue;
    if (find_actual_text(operand.dict_text, utf8)) return utf8_to_code_points(utf8);
  }
  return {};
}

PelMarkedContentEntry* find_open_actual_text_entry(PelMarkedContentStack& stack) {
  for (size_t i = stack.size(); i-- > 0;) {
    if (!stack[i].actual_text.empty()) return &stack[i];
  }
  return nullptr;
}

std::vector<uint32_t>* find_open_actual_text(PelMarkedContentStack& stack) {
  PelMarkedContentEntry* entry = find_open_actual_text_entry(stack);
  return entry != nullptr ? &entry->actual_text : nullptr;
}

bool glyphs_replaced_by_actual_text(const PelMarkedContentStack& stack) {
  for (size_t i = stack.size(); i-- > 0;) {
    if (stack[i].glyph_text != PelSpanGlyphText::inherited) {
      return stack[i].glyph_text == PelSpanGlyphText::replaced;
    }
  }
  return false;
}

namespace {

// Fake bold and fill-then-stroke draw a span twice at one place: as for plain glyphs, the second
// drawing is a copy of the first.
uint32_t replacement_span_number(PelContentPage& page, const std::vector<uint32_t>& text) {
  auto& numbers = page.replacement_span_numbers;
  return numbers.try_emplace(text, static_cast<uint32_t>(numbers.size() + 1)).first->second;
}

// Redaction's recorder learns when replacement text is read inside one of its areas: where it
// would be laid out from the pen, `width` long, or at the pen, where the reads place it.
void note_replacement_in_areas(PelContentRun& run, const PelMatrix& matrix, float width) {
  PelGlyphSourceProbe* probe = run.page.probe;
  if (probe == nullptr) return;
  for (const float length : {width, 0.0f}) {
    PelBox box{};
    if (glyph_box(matrix, length, run.state.text.vertical, run.state.ascent, run.state.descent,
                  box) &&
        probe_box_meets_areas(*probe, box))
      probe->actual_text_met = true;
  }
}

}  // namespace

void emit_actual_text(PelContentRun& run, std::vector<uint32_t>& entry) {
  if (entry.empty()) return;
  PelGraphicsState& state = run.state;
  PelTextState& text = state.text;
  if (state.clip_active &&
      glyph_outside_clip(current_text_glyph_matrix(state), 0.0f, text.vertical, state.ascent,
                         state.descent, state.clip)) {
    entry.clear();
    return;
  }
  // Replacement text stands for no glyph here: it sits at the pen, which stays where it is, so
  // the glyphs that follow keep their places. Its first character carries the rest.
  const float s = text.font_size;
  const PelMatrix matrix = current_text_glyph_matrix(state);
  float width = 0.0f;
  for (uint32_t point : entry) {
    if (point < 1 || point > 0x10FFFF || state.width_map == nullptr) continue;
    const auto it = state.width_map->find(static_cast<int32_t>(point));
    const float tw = point == 32 ? text.word_spacing : 0.0f;
    const float w = it != state.width_map->end() ? it->second : 0.0f;
    width += std::fabs(s) > 0.001f ? w + text.char_spacing / s + tw / s : w;
  }
  note_replacement_in_areas(run, matrix, width);
  bool first = true;
  for (uint32_t point : entry) {
    if (point < 1 || point > 0x10FFFF) continue;
    emit_glyph_char(run, point, 0.0f, matrix, first);
    first = false;
  }
  entry.clear();
}

namespace {

// Replacement text shared out over a box gives each letter at least this much of it, in em:
// letters set closer would stand on one another and pass for repeats of each other.
constexpr float kMinShareEm = 0.2f;
// A glyph whose baseline lies further than this across from the held glyphs', in em, is on
// another line.
constexpr float kOtherLineEm = 0.8f;
// A character placed this close to the end of the held glyphs' box, in em, or beyond, lies past
// it.
constexpr float kSameEdgeEm = 0.1f;

PelPoint advance_of(const PelMatrix& m, int32_t vertical) {
  return vertical == 1 ? PelPoint{m[2], m[3]} : PelPoint{m[0], m[1]};
}

PelPoint across_of(const PelMatrix& m, int32_t vertical) {
  return vertical == 1 ? PelPoint{m[0], m[1]} : PelPoint{m[2], m[3]};
}

// How far along the held glyphs' advance a point lies from the first one's origin, in its em.
float along_held(const PelHeldGlyphs& held, float x, float y) {
  const PelPoint advance = advance_of(held.first, held.vertical);
  const float length2 = advance[0] * advance[0] + advance[1] * advance[1];
  if (!(length2 > 0.0f)) return 0.0f;
  return ((x - held.first[4]) * advance[0] + (y - held.first[5]) * advance[1]) / length2;
}

// The box of held glyphs runs from the start of the first that advances the pen to the furthest
// end of those that do: a mark's glyph, which does not, may be drawn anywhere over its letter,
// and a glyph drawn back over the ones before it (a letter drawn again over its place) starts
// no earlier text. The box is empty while only marks are held.
void hold_glyph(PelContentRun& run, PelHeldGlyphs& held, const PelPendingGlyph& glyph) {
  const int32_t vertical = run.state.text.vertical;
  if (held.count == 0) {
    held.first = glyph.matrix;
    held.vertical = vertical;
    held.state = std::make_unique<PelGraphicsState>(run.state);
  }
  ++held.count;
  if (!(std::fabs(glyph.width) > 0.0f)) return;
  const PelPoint advance = advance_of(glyph.matrix, vertical);
  const float x = glyph.matrix[4];
  const float y = glyph.matrix[5];
  const float start = along_held(held, x, y);
  const float end = along_held(held, x + glyph.width * advance[0], y + glyph.width * advance[1]);
  const float low = std::min(start, end);
  const float high = std::max(start, end);
  if (!held.advancing) {
    held.low = low;
    held.high = high;
    held.advancing = true;
    return;
  }
  held.high = std::max(held.high, high);
}

bool on_another_line(const PelHeldGlyphs& held, const PelPendingGlyph& glyph) {
  const PelPoint advance = advance_of(held.first, held.vertical);
  const float advance_length = std::hypot(advance[0], advance[1]);
  const PelPoint across = across_of(held.first, held.vertical);
  const float em = std::hypot(across[0], across[1]);
  if (!(advance_length > 0.0f) || !(em > 0.0f)) return false;
  const float dx = glyph.matrix[4] - held.first[4];
  const float dy = glyph.matrix[5] - held.first[5];
  return std::fabs(advance[0] * dy - advance[1] * dx) / advance_length / em > kOtherLineEm;
}

bool is_nonspacing_mark(uint32_t point) {
  return unicode_general_category(static_cast<int32_t>(point)) == kCategoryMn;
}

bool starts_right_to_left(const std::vector<uint32_t>& text, size_t first, size_t end) {
  for (size_t k = first; k < end; ++k) {
    const int bidi_class = unicode_bidi_class(static_cast<int32_t>(text[k]));
    if (bidi_class == kBidiClassL) return false;
    if (bidi_class == kBidiClassR || bidi_class == kBidiClassAL) return true;
  }
  return false;
}

// Whether the text is laid out from the right end of its glyphs' box: a right-to-left text that
// goes on from a character placed on its right, on its baseline (glyphs drawn in logical order,
// each left of the one before). Drawn from left to right instead (visual order), the text runs
// the way the glyphs ran, so that the glyph drawn next goes on from where the text ends.
bool lays_out_right_to_left(const PelContentRun& run, const PelHeldGlyphs& held,
                            const std::vector<uint32_t>& text, size_t first, size_t end) {
  const PelTextPageBuilder& builder = run.page.builder;
  if (builder.last_char_line.line < 0 || !starts_right_to_left(text, first, end)) return false;
  const PelPoint advance = advance_of(held.first, held.vertical);
  const PelPoint across = across_of(held.first, held.vertical);
  const float advance_length = std::hypot(advance[0], advance[1]);
  const float em = std::hypot(across[0], across[1]);
  if (!(advance_length > 0.0f) || !(em > 0.0f)) return false;
  const float dx = builder.last_origin[0] - held.first[4];
  const float dy = builder.last_origin[1] - held.first[5];
  if (std::fabs(advance[0] * dy - advance[1] * dx) / advance_length / em > kOtherLineEm) return false;
  return along_held(held, builder.last_origin[0], builder.last_origin[1]) >=
         held.high - kSameEdgeEm;
}

// Emits text[first, end) over the box of the span's held glyphs, in the state the first of them
// was shown in, and lets them go. Each letter gets an equal share of the box, its marks none (they
// sit on it); where the shares would be too narrow, the first letter takes the box and the others
// follow it as parts of it.
void emit_over_held_glyphs(PelContentRun& run, PelMarkedContentEntry& span, size_t first,
                           size_t end) {
  PelHeldGlyphs& held = span.held;
  if (held.count == 0) return;
  const std::vector<uint32_t>& text = span.actual_text;
  size_t letters = 0;
  for (size_t k = first; k < end; ++k) {
    if (is_scalar_non_zero(text[k]) && !is_nonspacing_mark(text[k])) ++letters;
  }
  const float box = held.high - held.low;
  const bool shared = letters > 0 && box / static_cast<float>(letters) >= kMinShareEm;
  const float share = shared ? box / static_cast<float>(letters) : box;
  const PelPoint advance = advance_of(held.first, held.vertical);
  auto matrix_at = [&](float along) {
    PelMatrix m = held.first;
    m[4] += along * advance[0];
    m[5] += along * advance[1];
    return m;
  };
  std::swap(run.state, *held.state);
  note_replacement_in_areas(run, matrix_at(held.low), box);
  const bool laid_right_to_left = shared && lays_out_right_to_left(run, held, text, first, end);
  float along = laid_right_to_left ? held.high : held.low;
  bool placed_one = false;
  for (size_t k = first; k < end; ++k) {
    const uint32_t point = text[k];
    if (!is_scalar_non_zero(point)) continue;
    const bool mark = is_nonspacing_mark(point);
    if (!placed_one || (shared && !mark)) {
      const float width = mark ? 0.0f : share;
      if (laid_right_to_left) along -= width;
      emit_glyph_char(run, point, width, matrix_at(along), true);
      if (!laid_right_to_left) along += width;
      placed_one = true;
    } else {
      emit_glyph_char(run, point, 0.0f, matrix_at(along), false);
    }
  }
  const int32_t right_to_left = run.state.right_to_left;
  std::swap(run.state, *held.state);
  run.state.right_to_left = right_to_left;
  held = {};
}

}  // namespace

void finish_actual_text(PelContentRun& run, PelMarkedContentEntry& entry) {
  std::vector<uint32_t>& text = entry.actual_text;
  if (text.empty()) return;
  run.replacement_span = entry.replacement_span;
  if (entry.held.count > 0) {
    emit_over_held_glyphs(run, entry, 0, text.size());
    text.clear();
    run.replacement_span = 0;
    return;
  }
  if (entry.last_glyph == 0 || entry.last_glyph != run.page.glyphs_placed) {
    emit_actual_text(run, text);
    run.replacement_span = 0;
    return;
  }
  // The text stays over the glyphs it stands for: at their end it would sit where the next
  // span's first glyph starts and pass for a repeat of it (Indic clusters, one span each).
  const PelMatrix matrix = current_text_glyph_matrix(run.state);
  for (uint32_t point : text) {
    if (point < 1 || point > 0x10FFFF) continue;
    note_replacement_in_areas(run, matrix, 0.0f);
    emit_glyph_char(run, point, 0.0f, matrix, false);
  }
  text.clear();
  run.replacement_span = 0;
}

void match_actual_text(PelContentRun& run, const std::vector<PelPendingGlyph>& glyphs,
                       PelMarkedContentEntry& span) {
  std::vector<uint32_t>& entry = span.actual_text;
  const size_t n = glyphs.size();
  // A span's glyphs that run onto another line (a word hyphenated across lines) leave its text
  // whole on the line where it started: over the glyphs held there. These glyphs add nothing.
  if (span.held.count > 0) {
    const auto shown = std::find_if(glyphs.begin(), glyphs.end(),
                                    [](const PelPendingGlyph& g) { return !g.outside_clip; });
    if (shown != glyphs.end() && on_another_line(span.held, *shown)) {
      emit_over_held_glyphs(run, span, 0, entry.size());
      entry.clear();
      return;
    }
  }
  const size_t m = entry.size();
  auto same = [&](size_t a, size_t g) {
    return entry[a] == static_cast<uint32_t>(glyphs[g].code_point);
  };
  // Glyphs held from earlier strings come first: the text's start is theirs, not this string's.
  size_t p = 0;
  if (span.held.count == 0) {
    while (p < m && p < n && same(p, p)) ++p;
  }
  for (size_t k = 0; k < p; ++k) {
    if (!glyphs[k].outside_clip) {
      emit_glyph_char(run, glyphs[k].code_point, glyphs[k].width, glyphs[k].matrix, true);
    }
  }
  if (p == n) {
    entry.erase(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(p));
    return;
  }
  size_t i = m;
  size_t j = n;
  while (i > p) {
    if (!same(i - 1, j - 1)) break;
    --i;
    --j;
    if (j <= p) break;
  }
  // A string that matches only the text's end, with nothing held before it, is the first drawn of
  // a word set in visual order (right-to-left letters, one string each, the last letter first):
  // the text's start is still to come, over the strings that follow. Its glyphs wait with them.
  if (j == 0 && i > p && span.held.count == 0) j = n;
  // The middle glyphs wait for the text between the matched start and end; beyond the text's
  // length they add nothing, the span's text stands for them.
  if (i > p) {
    for (size_t k = p; k < j; ++k) {
      if (!glyphs[k].outside_clip) hold_glyph(run, span.held, glyphs[k]);
    }
  }
  if (j < n) {
    if (span.held.count > 0) {
      emit_over_held_glyphs(run, span, p, i);
    } else {
      const PelMatrix matrix =
          j == 0 ? kIdentityMatrix : matrix_after(glyphs[j - 1], run.state.text.vertical);
      for (size_t k = p; k < i; ++k) emit_glyph_char(run, entry[k], 0.0f, matrix, false);
    }
    for (size_t k = j; k < n; ++k) {
      if (!glyphs[k].outside_clip) {
        emit_glyph_char(run, glyphs[k].code_point, glyphs[k].width, glyphs[k].matrix, true);
      }
    }
    entry.clear();
    span.held = {};
    return;
  }
  entry.erase(entry.begin(), entry.begin() + static_cast<std::ptrdiff_t>(p));
}

void begin_marked_content_with_properties(PelContentRun& run,
                                          std::span<const PelContentValue> operands) {
  if (PelMarkedContentEntry* open = find_open_actual_text_entry(run.marked_content)) {
    finish_actual_text(run, *open);
  }
  PelMarkedContentEntry entry{actual_text_of_operands(operands), PelSpanGlyphText::own};
  if (!entry.actual_text.empty()) {
    entry.glyph_text = PelSpanGlyphText::replaced;
    entry.replacement_span = replacement_span_number(run.page, entry.actual_text);
  }
  push_marked_content(run, std::move(entry));
}

void begin_marked_content(PelContentRun& run) { push_marked_content(run, {}); }

void marked_content_point_with_properties(PelContentRun& run,
                                          std::span<const PelContentValue> operands) {
  if (PelMarkedContentEntry* open = find_open_actual_text_entry(run.marked_content)) {
    finish_actual_text(run, *open);
  }
  std::vector<uint32_t> text = actual_text_of_operands(operands);
  if (text.empty()) return;
  run.replacement_span = replacement_span_number(run.page, text);
  emit_actual_text(run, text);
  run.replacement_span = 0;
}

void end_marked_content(PelContentRun& run) {
  if (run.marked_content_overflow > 0) {
    --run.marked_content_overflow;
    return;
  }
  if (run.marked_content.empty()) return;
  PelMarkedContentEntry top = std::move(run.marked_content.back());
  run.marked_content.pop_back();
  finish_actual_text(run, top);
}

void flush_marked_content(PelContentRun& run) {
  run.marked_content_overflow = 0;
  while (!run.marked_content.empty()) end_marked_content(run);
}

}  // namespace PelExtract
