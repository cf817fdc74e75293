#include "extract/hyphen_joins.h"

#include <gtest/gtest.h>

#include <vector>

#include "extract/text_page_finish.h"
#include "tests/engine/extract/text_page_test_support.h"

namespace PelExtract {
namespace {

using testing::add_glyph;
using testing::Glyph;
using testing::text_line;

struct Line {
  const char* text;
  float x;
  float y;
  float size = 10.0f;
};

std::string read(const std::vector<Line>& lines) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  for (const Line& line : lines) {
    for (const Glyph& g : text_line(line.text, line.x, line.y, line.size)) add_glyph(builder, g);
  }
  return page_text_to_utf8(builder.finish());
}

// Glyphs advance 5 units at size 10; a row 12 units lower is the next line of the block.
TEST(HyphenJoins, OnlyARunOfTextGoesOnAfterItsHyphen) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    const char* expected;
  };
  const Case cases[] = {
      {"a word broken at the column's end",
       {{"a broken hyphen-", 0, 100}, {"ated word here", 0, 88}},
       "a broken hyphenated word here"},
      {"a grade in one cell, a name in the next row",
       {{"Ann", 0, 100}, {"A-", 100, 100}, {"Ben", 0, 88}, {"B+", 100, 88}},
       "Ann\nA-\nBen\nB+"},
      {"a list of prefixes, one a line",
       {{"anti-", 0, 100}, {"co-", 0, 88}, {"non-", 0, 76}},
       "anti-\nco-\nnon-"},
      {"a larger line over smaller print",
       {{"mark-", 0, 100, 12.0f}, {"small print", 0, 90, 7.0f}},
       "mark-\nsmall print"},
      {"one letter before the hyphen",
       {{"a much longer line", 0, 112}, {"a-", 0, 100}, {"bc and more", 0, 88}},
       "a much longer line\na-\nbc and more"},
      // A paragraph broken by hand on a ragged edge: the rest of the word would have fitted on
      // its line, and it goes on all the same.
      {"a ragged edge",
       {{"a much longer line of text here", 0, 112}, {"were in-", 0, 100},
        {"conclusive, and the rest", 0, 88}},
       "a much longer line of text here\nwere inconclusive, and the rest"},
      // Cells close together, their pieces merged into one run of text: the hyphen's cell has a
      // cell of the next row under it.
      {"a cell of a table with close cells",
       {{"x1", 0, 100}, {"co-", 30, 100}, {"y2", 0, 88}, {"op", 30, 88}},
       "x1\nco-\ny2\nop"},
      {"the last of a list of prefixes over a heading",
       {{"anti-", 0, 100}, {"co-", 0, 88}, {"un-", 0, 76}, {"Common suffixes:", 0, 64}},
       "anti-\nco-\nun-\nCommon suffixes:"},
      {"the last of a list of prefixes over small print",
       {{"anti-", 0, 100}, {"co-", 0, 88}, {"un-", 0, 76}, {"common words", 0, 64}},
       "anti-\nco-\nun-\ncommon words"},
      {"a compound broken at its own hyphen", {{"the non-", 0, 100}, {"American way", 0, 88}},
       "the non-\nAmerican way"},
      {"capitals broken", {{"THE INTER-", 0, 100}, {"NATIONAL DAY", 0, 88}},
       "THE INTERNATIONAL DAY"},
      // A list item's text goes on a little right of where its first line's text starts.
      {"a list item's hanging indent, not quite aligned",
       {{"1. the environ-", 0, 100}, {"ment variable", 16.8f, 88}},
       "1. the environment variable"},
      // A reference whose first line starts further left than the others.
      {"a reference's hanging indent",
       {{"Smith, J. The inter-", 0, 100}, {"national order.", 20, 88}},
       "Smith, J. The international order."},
      {"a paragraph's indented first line",
       {{"An indented hyph-", 15, 100}, {"enated first line", 0, 88}},
       "An indented hyphenated first line"},
      {"another column", {{"far hyph-", 0, 100}, {"enation", 60, 88}}, "far hyph-\nenation"},
      // The column ends where the nearer of the rows over and under ends: one of them may run
      // past it (an overfull line, a formula).
      {"a wider line under it",
       {{"a column line", 0, 112}, {"the hyph-", 0, 100}, {"enated word and more words", 0, 88}},
       "a column line\nthe hyphenated word and more words"},
      {"one row beside it alone sets no column",
       {{"the hyph-", 0, 100}, {"enated word and more words", 0, 88}},
       "the hyphenated word and more words"},
      // A justified row that the builder ends at a wide gap: the hyphen's piece lies right of the
      // next line's start, yet it is one run of text with the row's first piece.
      {"a justified row in pieces",
       {{"is a", 0, 100}, {"warn-", 30, 100}, {"ing on", 0, 88}},
       "is a\nwarning on"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.lines), c.expected) << c.name;
}

}  // namespace
}  // namespace PelExtract
