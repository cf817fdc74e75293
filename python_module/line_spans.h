// Spans: runs of consecutive characters of one line that share font, size, colour and style.
// The page dictionary, the page JSON and the block list all build them the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "extract/text_page.h"

namespace PelPython {

inline constexpr std::int32_t kSpanItalic = 2;
inline constexpr std::int32_t kSpanSerif = 4;
inline constexpr std::int32_t kSpanMonospace = 8;
inline constexpr std::int32_t kSpanBold = 16;

struct SpanRecord {
  std::string font;  // as stored in the characters; may hold bytes that are not UTF-8
  float size = 0.0f;
  float ascender = 0.0f;
  float descender = 0.0f;
  std::int32_t color = 0;
  bool bold = false;
  bool italic = false;
  bool serif = false;
  std::int32_t bidi = 0;
  bool monospace = false;
  bool generated_space = false;
  std::int32_t wmode = 0;
  PelExtract::PelBox bbox{};  // page space
  std::vector<const PelExtract::PelCharRecord*> chars;  // the line's records, not copies
};

// A span as a run of the line's own characters: its font, size, colour and style are those of
// its first character, so nothing is copied.
struct LineSpan {
  std::span<const PelExtract::PelCharRecord> chars;  // never empty
  PelExtract::PelBox bbox{};  // page space
};

// Replaces the contents of `spans` with the line's spans; the caller keeps the vector to reuse
// its storage from line to line.
void collect_line_spans(const PelExtract::PelLineRecord& line, std::vector<LineSpan>& spans);

std::vector<SpanRecord> build_line_spans(const PelExtract::PelLineRecord& line);

// The "flags" value of a span: italic 2, serif 4, monospace 8, bold 16.
std::int32_t span_flags(const SpanRecord& span);
std::int32_t span_flags(const LineSpan& span);

std::string span_text_utf8(const SpanRecord& span);

}  // namespace PelPython
