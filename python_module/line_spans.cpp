#include "python_module/line_spans.h"

#include <algorithm>
#include <cmath>

#include "python_module/page_display_matrix.h"
#include "python_module/utf8_text.h"

namespace PelPython {

namespace {

// Sizes closer than this stay in one span.
constexpr float kSpanSizeTolerance = 0.01f;

bool joins_span(const SpanRecord& span, const PelExtract::PelCharRecord& ch, std::int32_t wmode) {
  return span.font == ch.font && !(std::fabs(span.size - ch.size) > kSpanSizeTolerance) &&
         span.color == ch.color && span.bold == ch.bold && span.italic == ch.italic &&
         span.serif == ch.serif && span.monospace == ch.monospace && span.bidi == ch.bidi &&
         span.wmode == wmode && span.generated_space == ch.generated_space;
}

}  // namespace

std::vector<SpanRecord> build_line_spans(const PelExtract::PelLineRecord& line) {
  std::vector<SpanRecord> spans;
  for (const PelExtract::PelCharRecord& ch : line.chars) {
    const PelExtract::PelBox box = quad_bbox(ch.quad);
    if (!spans.empty() && joins_span(spans.back(), ch, line.wmode)) {
      SpanRecord& span = spans.back();
      span.bbox[0] = std::min(span.bbox[0], box[0]);
      span.bbox[1] = std::min(span.bbox[1], box[1]);
      span.bbox[2] = std::max(span.bbox[2], box[2]);
      span.bbox[3] = std::max(span.bbox[3], box[3]);
      span.chars.push_back(&ch);
      continue;
    }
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
    span.bbox = box;
    span.chars.push_back(&ch);
    spans.push_back(std::move(span));
  }
  return spans;
}

std::int32_t span_flags(const SpanRecord& span) {
  std::int32_t flags = 0;
  if (span.italic) flags |= kSpanItalic;
  if (span.serif) flags |= kSpanSerif;
  if (span.monospace) flags |= kSpanMonospace;
  if (span.bold) flags |= kSpanBold;
  return flags;
}

std::string span_text_utf8(const SpanRecord& span) {
  std::string text;
  text.reserve(span.chars.size() * 2);
  for (const PelExtract::PelCharRecord* ch : span.chars) append_code_point_utf8(text, ch->code_point);
  return text;
}

}  // namespace PelPython
