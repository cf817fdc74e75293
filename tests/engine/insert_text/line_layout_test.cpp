#include "insert_text/line_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/engine/insert_text/insertion_test_fonts.h"

namespace PelExtract {
namespace {

class LineLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    for (FontSlot* slot : {&regular_, &other_}) {
      std::ifstream in(PelTest::builtin_font_path("NimbusSans-Regular"), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      ASSERT_TRUE(open_font_slot(*slot, std::move(bytes), library_, "r.otf"));
    }
  }
  void TearDown() override {
    regular_ = FontSlot();
    other_ = FontSlot();
    FT_Done_FreeType(library_);
  }
  std::vector<LaidOutLine> layout(const std::string& text, float wrap) {
    std::lock_guard<std::mutex> lock(shaping_mutex);
    return layout_text_lines(text, [this](const std::vector<uint32_t>&) { return &regular_; },
                             10.0f, wrap);
  }
  float width(const std::string& text) {
    const auto lines = layout(text, kNoWrapWidth);
    return lines.empty() ? 0.0f : lines[0].width;
  }

  FT_Library library_ = nullptr;
  FontSlot regular_;
  FontSlot other_;
};

TEST_F(LineLayoutTest, LineFeedsBreakLines) {
  EXPECT_TRUE(layout("", kNoWrapWidth).empty());
  const auto only_feed = layout("\n", kNoWrapWidth);
  ASSERT_EQ(only_feed.size(), 1u);
  EXPECT_TRUE(only_feed[0].glyphs.empty());
  const auto three = layout("a\n\nb", kNoWrapWidth);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].glyphs.size(), 1u);
  EXPECT_TRUE(three[1].glyphs.empty());
  EXPECT_EQ(three[2].glyphs.size(), 1u);
  EXPECT_EQ(layout("a\n", kNoWrapWidth).size(), 1u);
  EXPECT_EQ(layout("a long line of words", kNoWrapWidth).size(), 1u);
}

TEST_F(LineLayoutTest, WrapsAfterTheLastSpaceThatFits) {
  const float head = width("aa ");
  const auto lines = layout("aa bb", head + width("b") * 0.5f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].glyphs.size(), 3u);
  EXPECT_FLOAT_EQ(lines[0].width, head);
  EXPECT_EQ(lines[1].glyphs.size(), 2u);
  // The overflowing glyph is the space: it ends the first line.
  const auto at_space = layout("aa bb", width("aa") + width(" ") * 0.5f);
  ASSERT_EQ(at_space.size(), 2u);
  EXPECT_EQ(at_space[0].glyphs.size(), 3u);
  EXPECT_EQ(at_space[1].glyphs.size(), 2u);
  // A word wider than the line is cut between glyphs; a lone wide glyph stays.
  const auto cut = layout("abcd", width("ab") + 0.01f);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].glyphs.size(), 2u);
  EXPECT_EQ(layout("WW", 0.5f).size(), 2u);
}

TEST_F(LineLayoutTest, RecordsGlyphCodePointsAndFallsBackPerCodePoint) {
  other_.coverage.set('b', true);
  regular_.coverage.set('b', false);
  std::lock_guard<std::mutex> lock(shaping_mutex);
  const auto lines = layout_text_lines(
      "ab",
      [this](const std::vector<uint32_t>& cluster) {
        return cluster[0] == 'b' ? &other_ : &regular_;
      },
      10.0f, kNoWrapWidth);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].glyphs.size(), 2u);
  EXPECT_EQ(lines[0].glyphs[0].slot, &regular_);
  EXPECT_EQ(lines[0].glyphs[1].slot, &other_);
  EXPECT_EQ(lines[0].glyphs[1].resource_name, &other_.resource_name);
  ASSERT_EQ(regular_.glyph_unicodes.size(), 1u);
  EXPECT_EQ(regular_.glyph_unicodes.begin()->second, (std::vector<uint32_t>{'a'}));
  EXPECT_EQ(other_.glyph_unicodes.begin()->second, (std::vector<uint32_t>{'b'}));
  // Size 10 at the font's own units: the advance of "a" in Nimbus Sans is 556/1000 em.
  EXPECT_NEAR(lines[0].glyphs[0].x_advance, 5.56f, 0.01f);
}

// Both fonts have every letter: each character goes to the font the resolver gives it, and the
// digits, punctuation and spaces after a letter stay with the letter's font.
TEST_F(LineLayoutTest, EachCharacterGoesToTheFontPreferredForIt) {
  std::vector<LaidOutLine> lines;
  {
    std::lock_guard<std::mutex> lock(shaping_mutex);
    lines = layout_text_lines(
        "ab 1,a",
        [this](const std::vector<uint32_t>& cluster) {
          return cluster[0] == 'b' ? &other_ : &regular_;
        },
        10.0f, kNoWrapWidth);
  }
  ASSERT_EQ(lines.size(), 1u);
  std::vector<FontSlot*> slots;
  for (const PlacedGlyph& g : lines[0].glyphs) slots.push_back(g.slot);
  EXPECT_EQ(slots, (std::vector<FontSlot*>{&regular_, &other_, &other_, &other_, &other_,
                                           &regular_}));
  // A tab is drawn as a space: the same glyph and advance, never the missing glyph.
  const auto tab = layout("a\tb", kNoWrapWidth);
  const auto space = layout("a b", kNoWrapWidth);
  ASSERT_EQ(tab.size(), 1u);
  ASSERT_EQ(tab[0].glyphs.size(), 3u);
  EXPECT_EQ(tab[0].glyphs[1].gid, space[0].glyphs[1].gid);
  EXPECT_NE(tab[0].glyphs[1].gid, 0u);
  EXPECT_FLOAT_EQ(tab[0].width, space[0].width);
}

// A line's ink runs from its highest glyph top to its lowest glyph bottom.
TEST_F(LineLayoutTest, LinesKnowTheirInk) {
  const auto high = layout("Ag", kNoWrapWidth);
  const auto low = layout("ac", kNoWrapWidth);
  ASSERT_TRUE(high[0].has_ink);
  EXPECT_GT(high[0].ink_above, low[0].ink_above);  // the A reaches above the x-height
  EXPECT_GT(high[0].ink_below, 1.0f);              // the g's tail, below the baseline
  EXPECT_LT(low[0].ink_below, 0.5f);
  EXPECT_FALSE(layout(" ", kNoWrapWidth)[0].has_ink);
}

// Each cluster's text is given once, on the first glyph drawn of it; only a glyph that draws a
// cluster alone records the cluster's text for the font's map.
TEST_F(LineLayoutTest, ClustersCarryTheirTextOnce) {
  // "ff" is one glyph in Nimbus Sans, and the last cluster of the text.
  const auto staff = layout("Staff", kNoWrapWidth);
  ASSERT_EQ(staff.size(), 1u);
  ASSERT_EQ(staff[0].glyphs.size(), 4u);
  std::vector<std::vector<uint32_t>> texts;
  for (const PlacedGlyph& g : staff[0].glyphs) {
    EXPECT_EQ(g.cluster_glyphs, 1u);
    texts.push_back(g.text);
  }
  EXPECT_EQ(texts, (std::vector<std::vector<uint32_t>>{{'S'}, {'t'}, {'a'}, {'f', 'f'}}));
  EXPECT_EQ(regular_.glyph_unicodes.at(staff[0].glyphs[3].gid), (std::vector<uint32_t>{'f', 'f'}));

  // The font lacks the combining acute and has no x with acute: the mark is drawn apart, yet
  // stays in the cluster of its x, which two glyphs draw and neither records.
  regular_.glyph_unicodes.clear();
  const auto accented = layout("x\xCC\x81x", kNoWrapWidth);
  ASSERT_EQ(accented.size(), 1u);
  ASSERT_EQ(accented[0].glyphs.size(), 3u);
  EXPECT_EQ(accented[0].glyphs[0].cluster_glyphs, 2u);
  EXPECT_EQ(accented[0].glyphs[0].text, (std::vector<uint32_t>{'x', 0x301}));
  EXPECT_EQ(accented[0].glyphs[1].cluster_glyphs, 0u);
  EXPECT_TRUE(accented[0].glyphs[1].text.empty());
  EXPECT_EQ(accented[0].glyphs[2].text, (std::vector<uint32_t>{'x'}));
  EXPECT_EQ(regular_.glyph_unicodes.count(accented[0].glyphs[1].gid), 0u);

}

// The font lacks the combining marks but has the composed letters: a decomposed text is drawn
// as its composition is, glyph for glyph, and each composed glyph stands for the text as given.
TEST_F(LineLayoutTest, DecomposedLettersAreDrawnComposed) {
  const auto composed = layout("Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", kNoWrapWidth);
  const auto decomposed =
      layout("Cre\xCC\x80me bru\xCC\x82le\xCC\x81" "e", kNoWrapWidth);
  ASSERT_EQ(composed.size(), 1u);
  ASSERT_EQ(decomposed.size(), 1u);
  ASSERT_EQ(decomposed[0].glyphs.size(), composed[0].glyphs.size());
  for (size_t i = 0; i < composed[0].glyphs.size(); ++i) {
    EXPECT_EQ(decomposed[0].glyphs[i].gid, composed[0].glyphs[i].gid) << i;
    EXPECT_NE(decomposed[0].glyphs[i].gid, 0u) << i;
    EXPECT_FLOAT_EQ(decomposed[0].glyphs[i].x_advance, composed[0].glyphs[i].x_advance) << i;
  }
  EXPECT_FLOAT_EQ(decomposed[0].width, composed[0].width);
  EXPECT_EQ(decomposed[0].glyphs[2].text, (std::vector<uint32_t>{'e', 0x300}));
  // The composed letters are drawn, so a subset of the font must keep them.
  EXPECT_EQ(regular_.used_code_points.count(0xE8), 1u);
}

// A font that draws the composition when the one of the text around lacks it.
TEST_F(LineLayoutTest, AnotherFontDrawsTheComposition) {
  regular_.coverage.set(0xE8, false);
  std::lock_guard<std::mutex> lock(shaping_mutex);
  const auto lines = layout_text_lines(
      "Cre\xCC\x80me",
      [this](const std::vector<uint32_t>& cluster) {
        return cluster == std::vector<uint32_t>{0xE8} ? &other_ : &regular_;
      },
      10.0f, kNoWrapWidth);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].glyphs.size(), 5u);
  EXPECT_EQ(lines[0].glyphs[0].slot, &regular_);
  EXPECT_EQ(lines[0].glyphs[2].slot, &other_);
  EXPECT_EQ(lines[0].glyphs[2].text, (std::vector<uint32_t>{'e', 0x300}));
  for (const PlacedGlyph& glyph : lines[0].glyphs) EXPECT_NE(glyph.gid, 0u);
}

// A line never ends inside a cluster: the test font draws Devanagari "hi" with two glyphs, the
// vowel sign first, each as wide as the line.
TEST_F(LineLayoutTest, LinesBreakBetweenClusters) {
  FontSlot scripts;
  std::ifstream in(std::string(PELLURA_SOURCE_DIR) + "/tests/data/fonts/scripts.ttf",
                   std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_TRUE(open_font_slot(scripts, std::move(bytes), library_, "scripts.ttf"));
  std::lock_guard<std::mutex> lock(shaping_mutex);
  const auto lines = layout_text_lines(
      "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xB9\xE0\xA4\xBF",
      [&scripts](const std::vector<uint32_t>&) { return &scripts; }, 10.0f, 5.0f);
  ASSERT_EQ(lines.size(), 2u);
  for (const LaidOutLine& line : lines) {
    ASSERT_EQ(line.glyphs.size(), 2u);
    EXPECT_EQ(line.glyphs[0].cluster_glyphs, 2u);
    EXPECT_EQ(line.glyphs[0].text, (std::vector<uint32_t>{0x939, 0x93F}));
  }
}

// Long clusters cost memory in proportion to their text: the text is held once per cluster.
TEST_F(LineLayoutTest, LongClusterTextIsHeldOnce) {
  std::string text = "a";
  for (int i = 0; i < 2000; ++i) text += "\xCC\x81";
  const auto lines = layout(text, kNoWrapWidth);
  ASSERT_EQ(lines.size(), 1u);
  size_t held = 0;
  for (const PlacedGlyph& g : lines[0].glyphs) held += g.text.size();
  EXPECT_EQ(held, 2001u);
  EXPECT_EQ(lines[0].glyphs[0].cluster_glyphs, lines[0].glyphs.size());
}

TEST(BuildVisualLine, ReversesRunsByLevel) {
  auto glyph = [](uint32_t gid, int32_t level) {
    ShapedGlyph g;
    g.gid = gid;
    g.level = level;
    return g;
  };
  // Left-to-right text holding a right-to-left word; digits at level 2 inside it.
  const LaidOutLine line = build_visual_line(
      {glyph(1, 0), glyph(2, 1), glyph(3, 1), glyph(4, 2), glyph(5, 2), glyph(6, 0)}, 7.0f);
  std::vector<uint32_t> order;
  for (const PlacedGlyph& g : line.glyphs) order.push_back(g.gid);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 4, 5, 3, 2, 6}));
  EXPECT_EQ(line.width, 7.0f);
}

}  // namespace
}  // namespace PelExtract
