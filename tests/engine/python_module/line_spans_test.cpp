/*
 * Checks how build_line_spans splits a line's characters into spans wherever the style changes,
 * and what each span carries. collect_line_spans builds the same runs into a vector the caller
 * reuses. Lines come from make_line, with characters 10 units wide, so each test's expected boxes
 * follow from the origins given.
 */
#include "python_module/line_spans.h"

#include <gtest/gtest.h>

#include "tests/engine/python_module/output_test_support.h"

namespace PelPython {
namespace {

using namespace PelOutputTest;

std::vector<std::string> span_texts(const PelLineRecord& line) {
  std::vector<std::string> texts;
  for (const SpanRecord& span : build_line_spans(line)) texts.push_back(span_text_utf8(span));
  return texts;
}

// A generated space becomes a span of its own. A size change of 0.005 keeps characters together
// while 0.02 splits them, so the size tolerance lies between the two.
TEST(LineSpans, StyleChangesSplitSpans) {
  PelLineRecord words = make_line("ab cd", 0, 0);
  words.chars[2].generated_space = true;
  EXPECT_EQ(span_texts(words), (std::vector<std::string>{"ab", " ", "cd"}));

  PelLineRecord sizes = make_line("abc", 0, 0);
  sizes.chars[1].size += 0.005f;
  sizes.chars[2].size += 0.02f;
  EXPECT_EQ(span_texts(sizes), (std::vector<std::string>{"ab", "c"}));

  PelLineRecord colours = make_line("redblack", 0, 0);
  for (int i = 0; i < 3; ++i) colours.chars[i].color = 0xFF0000;
  EXPECT_EQ(span_texts(colours), (std::vector<std::string>{"red", "black"}));

  PelLineRecord marks = make_line("ab", 0, 0);
  marks.chars[1].bidi = 1;
  EXPECT_EQ(span_texts(marks).size(), 2u);
}

TEST(LineSpans, SpanCarriesFirstCharacterStyleAndUnitedBox) {
  PelLineRecord line = make_line("xy", 10, 20);
  line.chars[0].ascender = 0.9f;
  line.chars[1].ascender = 0.7f;  // not compared
  // The first character's quad spans x 10..20 and y 20..30. The second spans x 20..30 and y
  // 15..40, so the united box is {10, 15, 30, 40}.
  line.chars[1].quad = {20, 40, 30, 40, 20, 15, 30, 15};
  for (PelCharRecord& ch : line.chars) ch.bold = ch.italic = ch.serif = true;
  const std::vector<SpanRecord> spans = build_line_spans(line);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].ascender, 0.9f);
  EXPECT_EQ(spans[0].bbox, (PelBox{10, 15, 30, 40}));
  EXPECT_EQ(span_flags(spans[0]), 22);
  // Spans hold pointers into the line's own characters.
  EXPECT_EQ(spans[0].chars[1], &line.chars[1]);  // referenced, not copied

  // Starting with three stale runs shows that collect_line_spans resizes the vector to the line's
  // single run.
  std::vector<LineSpan> runs(3);  // left over from an earlier line
  collect_line_spans(line, runs);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].chars.data(), line.chars.data());
  EXPECT_EQ(runs[0].chars.size(), 2u);
  EXPECT_EQ(runs[0].bbox, (PelBox{10, 15, 30, 40}));
  EXPECT_EQ(span_flags(runs[0]), 22);
}

}  // namespace
}  // namespace PelPython
