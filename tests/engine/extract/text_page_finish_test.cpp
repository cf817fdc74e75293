#include "extract/text_page_finish.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/extract/text_page_test_support.h"

namespace PelExtract {
namespace {

using testing::add_glyph;
using testing::Glyph;
using testing::layout;

PelTextPage finish_page(const std::vector<Glyph>& glyphs, PelTextPageBuilder builder = {}) {
  builder.reset(595, 842);
  for (const Glyph& g : glyphs) add_glyph(builder, g);
  return builder.finish();
}

std::vector<int> levels_of(const PelLineRecord& line) {
  std::vector<int> levels;
  for (const PelCharRecord& ch : line.chars) levels.push_back(ch.bidi);
  return levels;
}

constexpr std::int32_t kAlef = 0x05D0, kBet = 0x05D1, kGimel = 0x05D2, kDalet = 0x05D3;

TEST(TextPageFinish, HebrewPlacedRightToLeftComesOutInLogicalOrder) {
  const PelTextPage page = finish_page(
      {{kAlef, 100, 100, 0.5f, 1}, {kBet, 94, 100, 0.5f, 1}, {kGimel, 88, 100, 0.5f, 1}});
  ASSERT_EQ(layout(page.blocks), "\u05D0\u05D1\u05D2");
  EXPECT_EQ(levels_of(page.blocks[0].lines[0]), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(page.width, 595);
  EXPECT_EQ(page.height, 842);
}

TEST(TextPageFinish, DigitsInARightToLeftLineKeepTheirOrder) {
  // The page shows "dalet gimel 12 bet alef" from left to right: logically "alef bet 12 gimel dalet".
  const PelTextPage page = finish_page({{kDalet, 0, 100, 0.5f, 1},
                                        {kGimel, 5, 100, 0.5f, 1},
                                        {' ', 10, 100, 0.5f, 1},
                                        {'1', 15},
                                        {'2', 20},
                                        {' ', 25},
                                        {kBet, 30, 100, 0.5f, 1},
                                        {kAlef, 35, 100, 0.5f, 1}});
  ASSERT_EQ(layout(page.blocks), "\u05D0\u05D1 12 \u05D2\u05D3");
  EXPECT_EQ(levels_of(page.blocks[0].lines[0]), (std::vector<int>{1, 1, 1, 2, 2, 1, 1, 1}));
}

TEST(TextPageFinish, OnlyMarkedRunsTurnInALineWithoutStrongRightToLeft) {
  // Arabic-Indic digits flagged right-to-left but placed left-to-right.
  const PelTextPage page = finish_page({{'x', 0}, {' ', 5}, {0x0661, 10, 100, 0.5f, 1},
                                        {0x0662, 15, 100, 0.5f, 1}, {0x0663, 20, 100, 0.5f, 1}});
  ASSERT_EQ(layout(page.blocks), "x \u0661\u0663\u0662");
  EXPECT_EQ(levels_of(page.blocks[0].lines[0]), (std::vector<int>{0, 0, 1, 3, 3}));
}

// Replacement text (/ActualText) is written in logical order: it keeps it in a right-to-left line,
// whether it lies over the glyphs it stands for or at one point, and moves as one with the line.
TEST(TextPageFinish, ReplacementTextKeepsItsLogicalOrder) {
  auto hebrew = [](std::int32_t code, float x, std::uint32_t span, float width = 0.5f) {
    Glyph g{code, x, 100, width, 1};
    g.replacement_span = span;
    return g;
  };
  // Glyphs drawn left to right, the span's text given to them in its own order.
  EXPECT_EQ(layout(finish_page({hebrew(kAlef, 0, 1), hebrew(kBet, 5, 1), hebrew(kGimel, 10, 1)}).blocks),
            "\u05D0\u05D1\u05D2");
  // Fewer glyphs than characters: the rest at one point.
  EXPECT_EQ(layout(finish_page({hebrew(kAlef, 0, 1), hebrew(kBet, 5, 1, 0.0f), hebrew(kGimel, 5, 1, 0.0f),
                                hebrew(kDalet, 5, 1, 0.0f)})
                       .blocks),
            "\u05D0\u05D1\u05D2\u05D3");
  // Two spans placed right to left: the spans come in logical order, each one's text unturned.
  EXPECT_EQ(layout(finish_page({hebrew(kAlef, 100, 1), hebrew(kBet, 105, 1), hebrew(kGimel, 94, 2),
                                hebrew(kDalet, 99, 2)})
                       .blocks),
            "\u05D0\u05D1 \u05D2\u05D3");
}

// Pointed letters drawn in logical order, each left of the one before (cairo's output): a mark
// drawn over the letter before it, or hanging over that letter's start, is that letter's and
// follows it; a mark drawn where the letter before it ends is left to the line's order.
TEST(TextPageFinish, MarksDrawnOverTheLetterBeforeThemFollowIt) {
  constexpr std::int32_t kQamats = 0x05B8, kHolam = 0x05B9, kShinDot = 0x05C1;
  const Glyph shin{0x05E9, 100, 100, 0.5f, 1};
  const Glyph lamed{0x05DC, 95, 100, 0.5f, 1};
  // The shin's dot and qamats inside it; the holam at the lamed's top left, past its start.
  const PelTextPage page = finish_page({shin, {kShinDot, 103, 100, 0.0f}, {kQamats, 101, 100, 0.0f},
                                        lamed, {kHolam, 94.5f, 100, 0.0f}, {kAlef, 90, 100, 0.5f, 1}});
  EXPECT_EQ(layout(page.blocks), "\u05E9\u05C1\u05B8\u05DC\u05B9\u05D0");
  // Drawn at the pen where the letter ends, the mark may stand over the letter drawn next, as
  // shaping engines lay out right-to-left clusters from the left, mark first.
  EXPECT_EQ(layout(finish_page({{kBet, 0, 100, 0.5f, 1}, {kQamats, 5, 100, 0.0f},
                                {kAlef, 5, 100, 0.5f, 1}})
                       .blocks),
            "\u05D0\u05B8\u05D1");
}

// A vowel mark drawn apart from its letter, just left of it (a sliver of the letter's place, as a
// character of its own), is the letter's: it follows it, also where a space or left-to-right text
// stands left of the mark.
TEST(TextPageFinish, ACombiningMarkLeftOfARightToLeftLetterFollowsIt) {
  constexpr std::int32_t kQamats = 0x05B8;
  EXPECT_EQ(layout(finish_page({{kBet, 0, 100, 0.5f, 1}, {kQamats, 5, 100, 0.01f, 1},
                                {kAlef, 5.1f, 100, 0.49f, 1}})
                       .blocks),
            "\u05D0\u05B8\u05D1");
  EXPECT_EQ(layout(finish_page({{'a', 0}, {'b', 5}, {' ', 10}, {kQamats, 15, 100, 0.01f, 1},
                                {kAlef, 15.1f, 100, 0.49f, 1}, {kBet, 20, 100, 0.5f, 1}})
                       .blocks),
            "ab \u05D1\u05D0\u05B8");
}

TEST(TextPageFinish, BoxesEmptyBlocksAndImageBlocks) {
  PelTextPageBuilder builder;
  builder.reset(595, 842);
  add_glyph(builder, {'a', 0, 100});
  add_glyph(builder, {'b', 0, 88});
  PelBlockRecord image;
  image.type = kImageBlock;
  image.bbox = {1, 2, 3, 4};
  builder.blocks.push_back(image);
  builder.blocks.emplace_back();  // a text block that never got a line
  builder.current_block = -1;
  add_glyph(builder, {'c', 50, 50});
  const PelTextPage page = builder.finish();
  ASSERT_EQ(layout(page.blocks), "a/b|#|c");
  EXPECT_EQ(page.blocks[0].lines[0].bbox, (PelBox{0, 98, 5, 108}));
  EXPECT_EQ(page.blocks[0].lines[1].bbox, (PelBox{0, 86, 5, 96}));
  EXPECT_EQ(page.blocks[0].bbox, (PelBox{0, 86, 5, 108}));
  EXPECT_EQ(page.blocks[1].bbox, (PelBox{1, 2, 3, 4}));
  EXPECT_EQ(page.blocks[2].bbox, (PelBox{50, 48, 55, 58}));
  EXPECT_EQ(builder.blocks.size(), 3u);  // the builder's own blocks are finished too
}

TEST(TextPageFinish, PlainTextJoinsHyphenatedLinesAndSeparatesBlocks) {
  struct Case {
    const char* name;
    std::vector<Glyph> glyphs;
    bool dehyphenate;
    const char* expected;
  };
  const Case cases[] = {
      {"hyphenated line joins", {{'c', 0}, {'o', 5}, {'-', 10}, {'o', 0, 88}, {'p', 5, 88}}, true,
       "coop"},
      {"soft hyphen joins too", {{'c', 0}, {'o', 5}, {0xAD, 10}, {'o', 0, 88}, {'p', 5, 88}}, true,
       "coop"},
      {"non-breaking hyphen joins too",
       {{'c', 0}, {'o', 5}, {0x2011, 10}, {'o', 0, 88}, {'p', 5, 88}}, true, "coop"},
      {"en dash ends a line as text", {{'1', 0}, {0x2013, 5}, {'3', 0, 88}}, true,
       "1\xE2\x80\x93\n3"},
      {"em dash ends a line as text", {{'a', 0}, {0x2014, 5}, {'b', 0, 88}}, true,
       "a\xE2\x80\x94\nb"},
      {"minus sign ends a line as text", {{'a', 0}, {0x2212, 5}, {'b', 0, 88}}, true,
       "a\xE2\x88\x92\nb"},
      {"unmarked hyphen stays", {{'c', 0}, {'o', 5}, {'-', 10}, {'o', 0, 88}, {'p', 5, 88}}, false,
       "co-\nop"},
      {"hyphen at the end of the page is text", {{'a', 0}, {'-', 5}}, true, "a-"},
      {"hyphen at the end of a block is text", {{'-', 0}, {'5', 0, 70}}, true, "-\n5"},
      {"line separator", {{'a', 0}, {0x2028, 5}, {'b', 10}}, true, "a\nb"},
      {"code point zero is skipped", {{'a', 0}, {0, 5}, {'b', 10}}, true, "ab"},
  };
  for (const Case& c : cases) {
    PelTextPageBuilder builder;
    builder.dehyphenate = c.dehyphenate;
    EXPECT_EQ(page_text_to_utf8(finish_page(c.glyphs, builder)), c.expected) << c.name;
  }

  PelTextPageBuilder builder;
  builder.reset(595, 842);
  add_glyph(builder, {'a', 0});
  PelBlockRecord image;
  image.type = kImageBlock;
  builder.blocks.push_back(image);
  add_glyph(builder, {0x1F600, 5});
  EXPECT_EQ(page_text_to_utf8(builder.finish()), "a\n\n\xF0\x9F\x98\x80");
  EXPECT_EQ(page_text_to_utf8(PelTextPage{}), "");
}

}  // namespace
}  // namespace PelExtract
