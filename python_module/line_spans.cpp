/*
 * Splits one text line into spans, each a run of consecutive characters that match the run's first
 * character in font, colour, style flags, direction and generated-space mark, with a size within a
 * small tolerance. collect_line_spans does the grouping as views into the line's own characters,
 * each with the union of its characters' boxes. build_line_spans turns those views into
 * SpanRecords whose style fields are copied from the first character and whose character list
 * points into the line, so the line must outlive them. span_flags and span_text_utf8 then read a
 * finished span.
 */
#include "python_module/line_spans.h"

#include <algorithm>
#include <cmath>

#include "python_module/page_display_matrix.h"
#include "python_module/utf8_text.h"

namespace PelPython {

namespace {

// Sizes closer than this stay in one span.
constexpr float kSpanSizeTolerance = 0.01f;

// A character continues the span begun by `first` when it shares its font, style and colour
// and its size is within the tolerance of the first character's.
bool joins_span(const PelExtract::PelCharRecord& first, const PelExtract::PelCharRecord& ch) {
  // Each character is compared with the span's first, not its neighbour, so sizes never drift:
  // 10.000, 10.008, 10.016 give two spans, because 10.016 is 0.016 from the first. Written as a
  // negated greater-than, a NaN size fails the comparison and still joins.
  return first.font == ch.font && !(std::fabs(first.size - ch.size) > kSpanSizeTolerance) &&
         first.color == ch.color && first.bold == ch.bold && first.italic == ch.italic &&
         first.serif == ch.serif && first.monospace == ch.monospace && first.bidi == ch.bidi &&
         first.generated_space == ch.generated_space;
}

std::int32_t style_flags(bool italic, bool serif, bool monospace, bool bold) {
  std::int32_t flags = 0;
  if (italic) flags |= kSpanItalic;
  if (serif) flags |= kSpanSerif;
  if (monospace) flags |= kSpanMonospace;
  if (bold) flags |= kSpanBold;
  return flags;
}

}  // namespace

// Cleared first so a reused vector holds only this line's spans; a line with no characters leaves
// it empty.
void collect_line_spans(const PelExtract::PelLineRecord& line, std::vector<LineSpan>& spans) {
  spans.clear();
  const std::span<const PelExtract::PelCharRecord> chars(line.chars);
  std::size_t first = 0;
  while (first < chars.size()) {
    PelExtract::PelBox bbox = quad_bbox(chars[first].quad);
    std::size_t end = first + 1;
    // The first character always starts the span, so every span holds at least one character.
    for (; end < chars.size() && joins_span(chars[first], chars[end]); ++end) {
      PelExtract::unite_boxes(bbox, quad_bbox(chars[end].quad));
    }
    spans.push_back({chars.subspan(first, end - first), bbox});
    first = end;
  }
}

std::vector<SpanRecord> build_line_spans(const PelExtract::PelLineRecord& line) {
  std::vector<LineSpan> runs;
  collect_line_spans(line, runs);
  std::vector<SpanRecord> spans;
  spans.reserve(runs.size());
  for (const LineSpan& run : runs) {
    const PelExtract::PelCharRecord& ch = run.chars.front();
    SpanRecord span;
    span.font = ch.font;
    span.size = ch.size;
    span.ascender = ch.ascender;
    span.descender = ch.descender;
    span.color = ch.color;
    span.bold = ch.bold;
    span.italic = ch.italic;
    span.serif = ch.serif;
    span.bidi = ch.bidi;
    span.monospace = ch.monospace;
    span.generated_space = ch.generated_space;
    span.wmode = line.wmode;
    span.bbox = run.bbox;
    span.chars.reserve(run.chars.size());
    // Pointers into line.chars, valid only while that vector is neither changed nor freed.
    for (const PelExtract::PelCharRecord& member : run.chars) span.chars.push_back(&member);
    spans.push_back(std::move(span));
  }
  return spans;
}

std::int32_t span_flags(const SpanRecord& span) {
  // An italic bold span, for example, gives 2 | 16 = 18.
  return style_flags(span.italic, span.serif, span.monospace, span.bold);
}

std::int32_t span_flags(const LineSpan& span) {
  const PelExtract::PelCharRecord& ch = span.chars.front();
  return style_flags(ch.italic, ch.serif, ch.monospace, ch.bold);
}

std::string span_text_utf8(const SpanRecord& span) {
  std::string text;
  text.reserve(span.chars.size() * 2);
  for (const PelExtract::PelCharRecord* ch : span.chars) append_code_point_utf8(text, ch->code_point);
  return text;
}

}  // namespace PelPython
