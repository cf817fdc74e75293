#include "extract/text_page_duplicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "tests/engine/extract/text_page_test_support.h"

namespace PelExtract {
namespace {

using testing::layout;

PelCharRecord char_at(std::int32_t code, float x, float y, float size = 10.0f) {
  PelCharRecord ch;
  ch.code_point = code;
  ch.origin = {x, y};
  ch.size = size;
  return ch;
}

PelBlockRecord block_of(std::vector<std::vector<PelCharRecord>> lines) {
  PelBlockRecord block;
  for (auto& chars : lines) {
    PelLineRecord line;
    line.chars = std::move(chars);
    block.lines.push_back(std::move(line));
  }
  return block;
}

TEST(TextPageDuplicates, DropsLaterCopiesNearTheFirst) {
  PelTextPage page;
  page.blocks.push_back(block_of({{char_at('a', 0, 0), char_at('b', 5, 0)}}));
  page.blocks.push_back(block_of({{char_at('a', 0.5f, -0.5f), char_at('b', 6, 0)}}));
  EXPECT_TRUE(remove_repeated_glyphs(page));
  EXPECT_EQ(layout(page.blocks), "ab|b");  // 1.0 away (0.1 x size) is not a copy
}

// The characters of one glyph share a position with each other and with the next glyph's first
// one; they are never copies. A glyph drawn again is dropped with all its characters.
TEST(TextPageDuplicates, GlyphsOfSeveralCharactersAreComparedAsWholes) {
  auto continuing = [](std::int32_t code, float x) {
    PelCharRecord ch = char_at(code, x, 0);
    ch.continues_glyph = true;
    return ch;
  };
  PelTextPage page;
  // "ff" "fi" side by side (the second f of ff at the origin of fi's f), then "fff" as one glyph.
  page.blocks.push_back(block_of({{char_at('f', 0, 0), continuing('f', 5), char_at('f', 5, 0), continuing('i', 10),
                                   char_at('f', 20, 0), continuing('f', 25), continuing('f', 25)}}));
  EXPECT_FALSE(remove_repeated_glyphs(page));
  EXPECT_EQ(layout(page.blocks), "fffifff");

  // The ligature drawn twice, the second time in another font: one copy is left, whole.
  page.blocks.push_back(block_of({{char_at('f', 0.2f, 0), continuing('f', 5.2f)}}));
  EXPECT_TRUE(remove_repeated_glyphs(page));
  EXPECT_EQ(layout(page.blocks), "fffifff");
}

// Replacement text of two marked-content spans is never a copy of the other's; text of one span,
// or of a span and plain glyphs, is compared as any other.
TEST(TextPageDuplicates, CharactersOfDifferentReplacementSpansAreNoCopies) {
  auto in_span = [](std::int32_t code, float x, std::uint32_t span) {
    PelCharRecord ch = char_at(code, x, 0);
    ch.replacement_span = span;
    return ch;
  };
  PelTextPage page;
  page.blocks.push_back(block_of({{in_span('a', 0, 1), in_span('a', 0, 2), in_span('b', 5, 2),
                                   in_span('b', 5, 2), in_span('c', 9, 3), char_at('c', 9, 0)}}));
  EXPECT_TRUE(remove_repeated_glyphs(page));
  EXPECT_EQ(layout(page.blocks), "aabc");
}

TEST(TextPageDuplicates, ADroppedCopyIsNeverTheReference) {
  PelTextPage page;
  page.blocks.push_back(block_of({{char_at('a', 0, 0), char_at('a', 0.6f, 0), char_at('a', 1.2f, 0)}}));
  EXPECT_TRUE(remove_repeated_glyphs(page));
  EXPECT_EQ(layout(page.blocks), "aa");
  EXPECT_FLOAT_EQ(page.blocks[0].lines[0].chars[1].origin[0], 1.2f);
}

TEST(TextPageDuplicates, SpacesNeverMergeButSpaceOnlyLinesGoOnceSomethingMerged) {
  PelCharRecord generated = char_at(' ', 0, 0);
  generated.generated_space = true;
  const PelBlockRecord spaces = block_of({{char_at(' ', 0, 0), char_at(' ', 0, 0)}, {generated}});
  PelBlockRecord image;
  image.type = kImageBlock;

  PelTextPage untouched;
  untouched.blocks = {spaces, image, block_of({{char_at('x', 0, 0)}})};
  EXPECT_FALSE(remove_repeated_glyphs(untouched));
  EXPECT_EQ(layout(untouched.blocks), "  / |#|x");

  PelTextPage page;
  page.blocks = {spaces, image, block_of({{char_at('x', 0, 0)}, {char_at('x', 0, 0)}})};
  page.blocks[2].bbox = {1, 2, 3, 4};
  EXPECT_TRUE(remove_repeated_glyphs(page));
  EXPECT_EQ(layout(page.blocks), "#|x");
  EXPECT_EQ(page.blocks[1].bbox, (PelBox{1, 2, 3, 4}));  // boxes are not recomputed
}

// Sizes drawn as 2^exponent: a narrow range, and one wide enough to need every grid the index
// may keep and its fallback.
class TextPageDuplicatesOracle : public ::testing::TestWithParam<std::pair<float, float>> {};

TEST_P(TextPageDuplicatesOracle, MatchesAComparisonOfEveryPair) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(0, 40);
  std::uniform_real_distribution<float> exponent(GetParam().first, GetParam().second);
  std::uniform_int_distribution<int> letter('a', 'd');
  PelTextPage page;
  for (int b = 0; b < 20; ++b) {
    std::vector<std::vector<PelCharRecord>> lines(5);
    for (auto& line : lines) {
      for (int c = 0; c < 30; ++c) {
        line.push_back(char_at(letter(random), coordinate(random), coordinate(random),
                               std::exp2(exponent(random))));
      }
    }
    page.blocks.push_back(block_of(std::move(lines)));
  }
  // Every pair compared, the earlier unmarked entry as reference.
  std::vector<PelCharRecord*> entries;
  for (auto& block : page.blocks) {
    for (auto& line : block.lines) {
      for (auto& ch : line.chars) entries.push_back(&ch);
    }
  }
  std::vector<bool> marked(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (marked[i]) continue;
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      const float tolerance = 0.1f * entries[i]->size;
      if (!marked[j] && entries[j]->code_point == entries[i]->code_point &&
          std::fabs(entries[i]->origin[0] - entries[j]->origin[0]) < tolerance &&
          std::fabs(entries[i]->origin[1] - entries[j]->origin[1]) < tolerance) {
        marked[j] = true;
      }
    }
  }
  std::vector<PelPoint> expected;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!marked[i]) expected.push_back(entries[i]->origin);
  }
  ASSERT_LT(expected.size(), entries.size());

  remove_repeated_glyphs(page);
  std::vector<PelPoint> kept;
  for (const auto& block : page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) kept.push_back(ch.origin);
    }
  }
  EXPECT_EQ(kept, expected);
}

// The builder's index holds every character, spaces included, keyed by code point alone.
TEST(TextPageDuplicates, ReusedIndexDropsWhatAFreshIndexDrops) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coordinate(0, 30);
  std::uniform_int_distribution<int> letter('a', 'c');
  PelTextPage page;
  for (int b = 0; b < 10; ++b) {
    std::vector<std::vector<PelCharRecord>> lines(4);
    for (auto& line : lines) {
      for (int c = 0; c < 20; ++c) {
        PelCharRecord ch = char_at(c % 5 == 0 ? ' ' : letter(random), coordinate(random),
                                   coordinate(random), c % 3 == 0 ? 40.0f : 10.0f);
        ch.generated_space = c % 10 == 0;
        line.push_back(ch);
      }
    }
    page.blocks.push_back(block_of(std::move(lines)));
  }
  PelTextPage reused = page;
  PelCharPositionIndex index;
  for (const auto& block : reused.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) {
        index.add(static_cast<std::uint32_t>(ch.code_point), ch.origin[0], ch.origin[1]);
      }
    }
  }
  ASSERT_TRUE(remove_repeated_glyphs(page));
  ASSERT_TRUE(remove_repeated_glyphs(reused, index));
  EXPECT_EQ(layout(reused.blocks), layout(page.blocks));
  std::vector<PelPoint> expected, kept;
  for (const auto& block : page.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) expected.push_back(ch.origin);
    }
  }
  for (const auto& block : reused.blocks) {
    for (const auto& line : block.lines) {
      for (const auto& ch : line.chars) kept.push_back(ch.origin);
    }
  }
  EXPECT_EQ(kept, expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextPageDuplicatesOracle,
                         ::testing::Values(std::pair{0.0f, 5.3f}, std::pair{-12.0f, 12.0f}));

}  // namespace
}  // namespace PelExtract
