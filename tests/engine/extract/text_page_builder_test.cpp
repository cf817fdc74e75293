#include "extract/text_page_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <random>
#include <vector>

#include "tests/engine/extract/text_page_test_support.h"

namespace PelExtract {
namespace {

using testing::add_glyph;
using testing::Glyph;
using testing::layout;

std::string place(const std::vector<Glyph>& glyphs, PelTextPageBuilder builder = {}) {
  builder.reset(595, 842);
  for (const Glyph& g : glyphs) add_glyph(builder, g);
  return layout(builder.blocks);
}

TEST(TextPageBuilder, PlacesCharactersIntoLinesAndBlocks) {
  // Glyph height 10, advance 5: the next glyph at x = 5 + 10 * gap.
  struct Case {
    const char* name;
    std::vector<Glyph> glyphs;
    const char* expected;
  };
  const Case cases[] = {
      {"gap of 0.2 heights", {{'a', 0}, {'b', 7}}, "a b"},
      {"gap of 0.5 heights is wide", {{'a', 0}, {'b', 10}}, "a_b"},
      {"gap of 0.9 heights starts a line", {{'a', 0}, {'b', 14}}, "a/b"},
      {"overlap stays on the line", {{'a', 0}, {'b', 3}}, "ab"},
      {"baseline 1.2 heights lower", {{'a', 0, 100}, {'b', 0, 88}}, "a/b"},
      {"baseline 1.6 heights lower", {{'a', 0, 100}, {'b', 0, 84}}, "a|b"},
      {"indented next line", {{'a', 0, 100}, {'b', 1, 88}}, "a|b"},
      {"indent after a bullet line", {{0x2022, 0}, {'x', 7}, {'y', 20, 88}}, "\u2022 x/y"},
      {"han without spaces", {{0x4E2D, 0, 100, 1.0f}, {0x6587, 12, 100, 1.0f}}, "\u4E2D\u6587"},
      {"thai without spaces", {{0x0E01, 0}, {0x0E02, 7}}, "\u0E01\u0E02"},
      {"greek with spaces", {{0x03B1, 0}, {0x03B2, 7}}, "\u03B1 \u03B2"},
      {"cyrillic with spaces", {{0x0434, 0}, {0x0431, 7}}, "\u0434 \u0431"},
      {"hebrew right to left with a space",
       {{0x05D0, 100, 100, 0.5f, 1}, {0x05D1, 88, 100, 0.5f, 1}}, "\u05D0 \u05D1"},
      {"arabic right to left",
       {{0x0627, 100, 100, 0.5f, 1}, {0x0644, 94, 100, 0.5f, 1}}, "\u0627\u0644"},
      {"rotated baseline", {{'a', 0}, {'b', 5, 100, 0.5f, 0, 90.0f}}, "a|b"},
      {"vertical writing", {{'a', 0}, {'b', 5, 100, 0.5f, 0, 0.0f, 1}}, "a|b"},
      // A column of vertical glyphs, each advancing one em (w1y -1) down from its origin.
      {"vertical column", {{0x3042, 50, 100, -1.0f, 0, 0.0f, 1}, {0x3044, 50, 90, -1.0f, 0, 0.0f, 1},
                           {0x3046, 50, 80, -1.0f, 0, 0.0f, 1}}, "\u3042\u3044\u3046"},
      {"tab and no-break space become spaces", {{'a', 0}, {'\t', 5}, {'b', 10}, {0xA0, 15}, {'c', 20}},
       "a b c"},
      {"line feed and carriage return are dropped", {{'a', 0}, {'\n', 5}, {'\r', 5}, {'b', 5}},
       "ab"},
      {"combining accent joins its letter", {{'e', 0}, {0x0301, 0}}, "e\u0301"},
      {"combining accent on the next baseline starts that line",
       {{'e', 0}, {0x0301, 0, 88}, {'x', 0.1f, 88}}, "e/\u0301x"},
      {"same glyph again in another font", {{'a', 0}, {'a', 0.5f, 100, 0.5f, 0, 0, 0, true, "F2"}},
       "a"},
      {"compatibility form", {{0xFB2C, 0}}, "\uFB49\u05C1"},
      {"arabic ligature form", {{0xFEFB, 0}}, "\u0644\u0627"},
      {"continuation before any glyph", {{'x', 0, 100, 0.0f, 0, 0, 0, false}, {'a', 0}}, "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place(c.glyphs), c.expected) << c.name;
  }
}

TEST(TextPageBuilder, RightToLeftPlacedLeftToRightIsMarked) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  add_glyph(builder, {0x05D1, 0, 100, 0.5f, 1});
  add_glyph(builder, {0x05D0, 5, 100, 0.5f, 1});  // each glyph right of the one before
  add_glyph(builder, {0x05D2, 12, 100, 0.5f, 1});
  const auto& chars = builder.blocks.at(0).lines.at(0).chars;
  ASSERT_EQ(layout(builder.blocks), "\u05D1\u05D0 \u05D2");
  EXPECT_EQ(chars[0].bidi, 1);
  EXPECT_EQ(chars[1].bidi, kCharRightToLeftPlacedLeftToRight);
  EXPECT_EQ(chars[3].bidi, kCharRightToLeftPlacedLeftToRight);
}

TEST(TextPageBuilder, GeneratedSpaceSpansTheGap) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  add_glyph(builder, {'a', 0});
  add_glyph(builder, {'b', 10});
  const auto& chars = builder.blocks.at(0).lines.at(0).chars;
  ASSERT_EQ(chars.size(), 3u);
  const PelCharRecord& space = chars[1];
  EXPECT_TRUE(space.generated_space);
  EXPECT_TRUE(space.wide_gap);
  EXPECT_EQ(space.origin, (PelPoint{5, 100}));
  EXPECT_FLOAT_EQ(space.quad[0], 5);   // upper-left at the end of "a"
  EXPECT_FLOAT_EQ(space.quad[2], 10);  // upper-right at the start of "b"
  EXPECT_FLOAT_EQ(space.quad[1], 108);
  EXPECT_FLOAT_EQ(space.quad[5], 98);
  EXPECT_FLOAT_EQ(space.size, 10);

  PelTextPageBuilder quiet;
  quiet.no_generated_spaces = true;
  EXPECT_EQ(place({{'a', 0}, {'b', 7}}, quiet), "ab");
}

// Word spaces are set in ems. A font whose ascent and descent span more than an em (Alegreya:
// 1016 and -345) must not hide a justified line's narrow spaces; fonts of an em or less keep
// their threshold in glyph heights. Both ways round, right to left too.
TEST(TextPageBuilder, WordSpacesOfTallFontsAreMeasuredInEms) {
  const struct {
    float ascent, descent, gap_em;
    std::int32_t rtl;
    const char* text;
  } cases[] = {
      {1.016f, -0.345f, 0.174f, 0, "a b"}, {1.016f, -0.345f, 0.12f, 0, "ab"},
      {0.8f, -0.2f, 0.174f, 0, "a b"},     {0.8f, -0.2f, 0.12f, 0, "ab"},
      {0.7f, -0.2f, 0.14f, 0, "a b"},      {1.2f, -0.4f, 0.2f, 1, "a b"},
      {1.2f, -0.4f, 0.1f, 1, "ab"},
  };
  for (const auto& c : cases) {
    Glyph a{'a', 0};
    Glyph b{'b', 5 + 10 * c.gap_em};
    if (c.rtl != 0) b.x = -5 - 10 * c.gap_em;
    for (Glyph* g : {&a, &b}) {
      g->ascent = c.ascent;
      g->descent = c.descent;
      g->rtl = c.rtl;
    }
    EXPECT_EQ(place({a, b}), c.text) << c.ascent << " " << c.gap_em << " rtl " << c.rtl;
  }
}

TEST(TextPageBuilder, LigatureExpandsIntoZeroWidthContinuations) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  add_glyph(builder, {0xFB03, 0, 100, 0.8f});
  const auto& chars = builder.blocks.at(0).lines.at(0).chars;
  ASSERT_EQ(layout(builder.blocks), "ffi");
  EXPECT_EQ(chars[0].origin, (PelPoint{0, 100}));
  EXPECT_FLOAT_EQ(chars[0].quad[2], 8);  // the glyph's width
  for (int i : {1, 2}) {
    EXPECT_EQ(chars[i].origin, (PelPoint{8, 100}));
    EXPECT_FLOAT_EQ(chars[i].quad[0], chars[i].quad[2]);
  }

  PelTextPageBuilder kept;
  kept.preserve_ligatures = true;
  EXPECT_EQ(place({{0xFB03, 0}}, kept), "\uFB03");
  PelTextPageBuilder tabs;
  tabs.preserve_whitespace = true;
  EXPECT_EQ(place({{'a', 0}, {'\t', 5}}, tabs), "a\t");
}

TEST(TextPageBuilder, CombiningMarkSitsAtTheEndOfItsLetter) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  add_glyph(builder, {'e', 0});
  add_glyph(builder, {0x0301, 1});
  const auto& chars = builder.blocks.at(0).lines.at(0).chars;
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[1].origin, (PelPoint{5, 100}));
  EXPECT_FLOAT_EQ(chars[1].quad[0], chars[1].quad[2]);
  EXPECT_EQ(builder.last_end, (PelPoint{5, 100}));  // the letter's end stays the line's end
}

TEST(TextPageBuilder, DuplicateDrawingsMerge) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  add_glyph(builder, {'a', 0, 100, 0.5f, 0, 0, 0, true, "F1", 0x111111});
  add_glyph(builder, {' ', 5, 100, 0.5f, 0, 0, 0, true, "F1", 0x111111});
  add_glyph(builder, {'b', 10, 100, 0.5f, 0, 0, 0, true, "F1", 0x111111, true});
  add_glyph(builder, {' ', 15});
  add_glyph(builder, {'c', 20});
  add_glyph(builder, {0xFB01, 25});
  // Fake bold: drawn again, slightly offset, in another colour; the spaces first.
  const std::pair<std::int32_t, float> again[] = {
      {' ', 5.3f}, {' ', 15.3f}, {'a', 0.3f}, {'c', 20.3f}, {0xFB01, 25.3f}};
  for (const auto& [code, x] : again) {
    add_glyph(builder, {code, x, 100.2f, 0.5f, 0, 0, 0, true, "F1", 0x222222});
  }
  builder.apply_pending_repeats();
  const auto& chars = builder.blocks.at(0).lines.at(0).chars;
  ASSERT_EQ(layout(builder.blocks), "a b cfi");
  EXPECT_TRUE(chars[0].bold);
  EXPECT_EQ(chars[0].color, 0x222222);
  EXPECT_FALSE(chars[1].bold);  // a space whose neighbour before it was not bold
  EXPECT_EQ(chars[1].color, 0x222222);
  EXPECT_TRUE(chars[3].bold);   // a space after the bold "b"
  EXPECT_TRUE(chars[4].bold);
  EXPECT_TRUE(chars[5].bold);   // the first code point of the ligature
  EXPECT_FALSE(chars[6].bold);  // its continuation was dropped with the second drawing
  EXPECT_EQ(chars[6].color, 0);  // untouched

  // A space drawn again while nothing follows it takes no boldness from what its line gets later.
  PelTextPageBuilder lone;
  lone.reset(595, 842);
  add_glyph(lone, {' ', 0});
  add_glyph(lone, {' ', 0.3f, 100, 0.5f, 0, 0, 0, true, "F1", 0x333333});
  add_glyph(lone, {'b', 5, 100, 0.5f, 0, 0, 0, true, "F1", 0, true});
  lone.apply_pending_repeats();
  const auto& lone_chars = lone.blocks.at(0).lines.at(0).chars;
  ASSERT_EQ(lone_chars.size(), 2u);
  EXPECT_EQ(lone_chars[0].color, 0x333333);
  EXPECT_FALSE(lone_chars[0].bold);
  EXPECT_TRUE(lone_chars[1].bold);

  // Another font or 0.1 heights away is not the same character.
  EXPECT_EQ(place({{'a', 0}, {'b', 7}, {'a', 1}}), "a b/a");
  EXPECT_EQ(place({{'a', 0}, {'b', 7}, {'a', 0.2f, 100, 0.5f, 0, 0, 0, true, "F2"}}), "a b/a");
}

// Replacement text of two marked-content spans meets where one span's glyphs end and the next
// one's begin; a letter of each there is two letters.
TEST(TextPageBuilder, ReplacementSpansAreNoCopiesOfEachOther) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  const PelGlyphMatrix at_origin{10, 0, 0, 10, 0, 100};
  auto add = [&](std::uint32_t span) {
    builder.add_char('a', 0.5f, at_origin, {.font = "F1", .font_size = 10, .replacement_span = span},
                     true);
  };
  add(1);
  add(2);  // another span: kept
  add(2);  // the same span again: the same glyph drawn twice
  add(0);  // plain glyph over it: a copy as ever
  add(3);
  EXPECT_EQ(layout(builder.blocks), "aaa");
}

TEST(TextPageBuilder, HyphensMarkLineJoinsOnlyInsideABlock) {
  const std::vector<Glyph> joined = {{'c', 0}, {'o', 5}, {'-', 10}, {'o', 0, 88}};
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  for (const Glyph& g : joined) add_glyph(builder, g);
  EXPECT_TRUE(builder.blocks.at(0).lines.at(0).hyphenated);
  EXPECT_FALSE(builder.blocks.at(0).lines.at(1).hyphenated);

  PelTextPageBuilder off;
  off.dehyphenate = false;
  off.reset(595, 842);
  for (const Glyph& g : joined) add_glyph(off, g);
  EXPECT_FALSE(off.blocks.at(0).lines.at(0).hyphenated);

  // A table cell holding "-" next to one holding "5": a new block, so the "-" is text.
  PelTextPageBuilder cells;
  cells.reset(595, 842);
  add_glyph(cells, {'-', 0});
  add_glyph(cells, {'5', 0, 70});
  ASSERT_EQ(layout(cells.blocks), "-|5");
  EXPECT_FALSE(cells.blocks[0].lines[0].hyphenated);
}

// A hyphen joins two lines only where a word is broken: two letters before it, a letter starting
// the next line, which lies below it (a new baseline, not a gap on the same one), and no capital
// after a small letter.
TEST(TextPageBuilder, HyphensMarkOnlyWordsBrokenAcrossLines) {
  struct Case {
    const char* name;
    std::vector<Glyph> glyphs;
    bool hyphenated;
  };
  const Case cases[] = {
      {"word broken across lines", {{'i', 0}, {'m', 5}, {'-', 10}, {'p', 0, 88}}, true},
      {"soft hyphen", {{'i', 0}, {'m', 5}, {0xAD, 10}, {'p', 0, 88}}, true},
      {"accented letter before it", {{'t', 0}, {'e', 5}, {0x0301, 5}, {'-', 10}, {'p', 0, 88}}, true},
      {"capitals broken", {{'I', 0}, {'M', 5}, {'-', 10}, {'P', 0, 88}}, true},
      {"one letter before it (a grade)", {{'A', 0}, {'-', 5}, {'b', 0, 88}}, false},
      {"a capital after a small letter", {{'o', 0}, {'n', 5}, {'-', 10}, {'A', 0, 88}}, false},
      {"a cell holding a dash, the next cell on the baseline", {{'-', 0}, {'5', 30}}, false},
      {"a word ending a cell, the next cell on the baseline", {{'g', 0}, {'-', 5}, {'u', 30}}, false},
      {"a range broken after a digit", {{'0', 0}, {'-', 5}, {'2', 0, 88}}, false},
      {"a dash after a space", {{'a', 0}, {' ', 5}, {'-', 10}, {'x', 0, 88}}, false},
      {"a dash after a slash", {{'+', 0}, {'/', 5}, {'-', 10}, {'%', 0, 88}}, false},
      {"a dash after a dash", {{'a', 0}, {'-', 5}, {'-', 10}, {'b', 0, 88}}, false},
      {"a digit starting the next line", {{'m', 0}, {'-', 5}, {'2', 0, 88}}, false},
  };
  for (const Case& c : cases) {
    PelTextPageBuilder builder;
    builder.reset(595, 842);
    for (const Glyph& g : c.glyphs) add_glyph(builder, g);
    ASSERT_FALSE(builder.blocks.empty()) << c.name;
    EXPECT_EQ(builder.blocks[0].lines.at(0).hyphenated, c.hyphenated) << c.name;
    EXPECT_EQ(builder.blocks[0].lines.size(), 2u) << c.name;
  }
}

// Lines stack across their direction whatever way the page is turned: a page drawn for /Rotate 90
// (text running up) and one for /Rotate 270 (running down) give the same blocks.
TEST(TextPageBuilder, IndentIsMeasuredAlongTheLine) {
  struct Case {
    const char* name;
    std::vector<Glyph> glyphs;
    const char* expected;
  };
  auto up = [](std::int32_t code, float x, float y) { return Glyph{code, x, y, 0.5f, 0, 90.0f}; };
  auto down = [](std::int32_t code, float x, float y) { return Glyph{code, x, y, 0.5f, 0, 270.0f}; };
  const Case cases[] = {
      {"running up, next line to the right", {up('a', 100, 0), up('b', 100, 5), up('c', 112, 0)}, "ab/c"},
      {"running down, next line to the left",
       {down('a', 100, 100), down('b', 100, 95), down('c', 88, 100)}, "ab/c"},
      {"running up, next line indented", {up('a', 100, 0), up('b', 100, 5), up('c', 112, 3)}, "ab|c"},
      {"running down, next line indented",
       {down('a', 100, 100), down('b', 100, 95), down('c', 88, 97)}, "ab|c"},
  };
  for (const Case& c : cases) EXPECT_EQ(place(c.glyphs), c.expected) << c.name;
}

// A list item with a hanging indent: its next lines start where the text after its label starts.
TEST(TextPageBuilder, HangingIndentKeepsAListItemInOneBlock) {
  struct Case {
    const char* name;
    std::vector<std::vector<Glyph>> lines;
    const char* expected;
  };
  using testing::text_line;
  const Case cases[] = {
      {"next line under the item's text",
       {text_line("2. A list", 0, 100), text_line("of it", 15, 88)}, "2. A list/of it"},
      {"next line indented elsewhere", {text_line("2. A list", 0, 100), text_line("of it", 25, 88)},
       "2. A list|of it"},
      {"a paragraph's line, no label", {text_line("The list", 0, 100), text_line("of it", 20, 88)},
       "The list|of it"},
      {"a label longer than a label", {text_line("(2.1.3) A", 0, 100), text_line("of it", 40, 88)},
       "(2.1.3) A|of it"},
  };
  for (const Case& c : cases) {
    std::vector<Glyph> glyphs;
    for (const auto& line : c.lines) glyphs.insert(glyphs.end(), line.begin(), line.end());
    EXPECT_EQ(place(glyphs), c.expected) << c.name;
  }
}

TEST(TextPageBuilder, ImageBlockEndsTheTextBlock) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  add_glyph(builder, {'a', 0});
  PelBlockRecord image;
  image.type = kImageBlock;
  builder.blocks.push_back(image);
  builder.current_block = -1;
  builder.current_line = -1;
  add_glyph(builder, {'b', 5});
  EXPECT_EQ(layout(builder.blocks), "a|#|b");
}

TEST(TextPageBuilder, DegenerateMatricesStillPlaceCharacters) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const PelGlyphMatrix matrices[] = {
      {0, 0, 0, 0, 10, 10},  // no direction: height from the font size, always a new block
      {0, 0, 0, 0, 10, 10},
      {nan, nan, nan, nan, nan, nan},
      {inf, 0, 0, inf, 5, 5},
      {1e30f, 0, 0, 1e30f, 1e30f, -1e30f},
  };
  const PelGlyphStyle style{.font = "F1", .font_size = 12, .ascent = 0.8f, .descent = -0.2f};
  for (const PelGlyphMatrix& m : matrices) builder.add_char('x', 0.5f, m, style, true);
  builder.add_char('y', 0.5f, matrices[0], {.font = "F1", .rtl = -7}, true);
  ASSERT_GE(builder.blocks.size(), 3u);
  EXPECT_FLOAT_EQ(builder.blocks[0].lines[0].chars[0].size, 12);
  EXPECT_FLOAT_EQ(builder.blocks.back().lines.back().chars.back().size, 1);
  EXPECT_EQ(builder.blocks.back().lines.back().chars.back().bidi, 0);  // negative rtl counts as 0
}

// Glyphs of one matrix scale and font metrics share their placement geometry, worked out once; a
// direction whose component is a negative zero keeps it, as one worked out anew would.
TEST(TextPageBuilder, SharedGeometryKeepsTheSignOfZero) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  const PelGlyphStyle style{.font = "F1", .font_size = 10, .ascent = 0.8f, .descent = -0.2f};
  builder.add_char('a', 0.5f, {10, 0.0f, 0, 10, 10, 700}, style, true);
  builder.add_char('b', 0.5f, {10, -0.0f, 0, 10, 10, 400}, style, true);  // far below: a new block
  builder.add_char('c', 0.5f, {10, 0.0f, 0, 10, 10, 100}, style, true);
  ASSERT_EQ(builder.blocks.size(), 3u);
  EXPECT_FALSE(std::signbit(builder.blocks[0].lines[0].dir[1]));
  EXPECT_TRUE(std::signbit(builder.blocks[1].lines[0].dir[1]));
  EXPECT_FALSE(std::signbit(builder.blocks[2].lines[0].dir[1]));
}

// The indexed search must find exactly the character a walk over the whole page would find.
TEST(TextPageBuilder, MergeFindsTheFirstMatchingCharacterOfThePage) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(0, 60);
  std::uniform_int_distribution<int> letter('a', 'c');
  std::uniform_int_distribution<int> font(0, 1);
  std::uniform_real_distribution<float> size(2, 30);
  PelTextPageBuilder builder;
  builder.merge_duplicates = false;
  builder.reset(595, 842);
  for (int i = 0; i < 3000; ++i) {
    Glyph g{letter(random), coordinate(random), coordinate(random)};
    g.size = size(random);
    g.font = font(random) ? "F1" : "F2";
    add_glyph(builder, g);
  }
  for (int query = 0; query < 3000; ++query) {
    const std::int32_t code = letter(random);
    const std::string font_name = font(random) ? "F1" : "F2";
    const PelPoint origin{coordinate(random), coordinate(random)};
    const float h = size(random);
    PelCharRecord* expected = nullptr;
    for (auto& block : builder.blocks) {
      for (auto& line : block.lines) {
        for (auto& ch : line.chars) {
          if (!expected && ch.code_point == code && ch.font == font_name &&
              std::fabs(origin[0] - ch.origin[0]) / h < 0.1f &&
              std::fabs(origin[1] - ch.origin[1]) / h < 0.1f) {
            expected = &ch;
          }
        }
      }
    }
    const std::int32_t marker = 0x1000000 + query;
    ASSERT_EQ(builder.merge_duplicate_char(font_name, code, origin, h, marker), expected != nullptr)
        << query;
    builder.apply_pending_repeats();
    if (expected) {
      ASSERT_EQ(expected->color, marker) << query;
    }
  }
}

}  // namespace
}  // namespace PelExtract
