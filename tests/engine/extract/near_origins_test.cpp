#include "extract/near_origins.h"

#include "extract/text_page_duplicates.h"
#include "tests/engine/extract/text_page_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

struct Point {
  std::int32_t code;
  float x;
  float y;
  float tolerance;
};

// Whether an earlier point of the same code lies within the larger tolerance, and within it
// grown by a hundredth (the slack the set allows itself for its callers' rounding).
bool close_to_any(const std::vector<Point>& earlier, const Point& p, float grown) {
  return std::any_of(earlier.begin(), earlier.end(), [&](const Point& e) {
    const float limit = std::max(e.tolerance, p.tolerance) * grown;
    return e.code == p.code && std::fabs(e.x - p.x) < limit && std::fabs(e.y - p.y) < limit;
  });
}

// Text sizes that vary by 2^exponent around the first: the first point sets the cell size, and
// every later size must still be found from both sides of a pair. Sizes within 4 times the first
// get exact answers; boxes of far larger ones span too many cells and answer yes.
TEST(NearOrigins, AnswersAsAComparisonOfEveryPair) {
  for (const float spread : {0.0f, 2.0f, 9.0f}) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(0, 300);
    std::uniform_real_distribution<float> exponent(-spread, spread);
    std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
    std::uniform_int_distribution<int> letter('a', 'h');
    PelNearOrigins set;
    // The third page is small: it clears only the slots and bits it used, in tables the pages
    // before grew; the fourth must find none of its points left behind.
    for (int page = 0; page < 4; ++page) {
      set.clear();
      std::vector<Point> points;
      for (int i = 0; i < (page == 2 ? 50 : 3000); ++i) {
        Point p{letter(random), coordinate(random), coordinate(random),
                0.8f * std::exp2(i == 0 ? 0.0f : exponent(random))};
        if (i % 4 == 3) p = {points.back().code, points.back().x + jitter(random), points.back().y + jitter(random),
                             p.tolerance};
        const bool answer = set.near(p.code, p.x, p.y, p.tolerance);
        if (close_to_any(points, p, 1.0f)) {
          ASSERT_TRUE(answer) << "spread " << spread << " point " << i;
        } else if (!close_to_any(points, p, 1.02f) && spread <= 2.0f) {
          ASSERT_FALSE(answer) << "spread " << spread << " point " << i;
        }
        // Asked again where it is stored, the same answer.
        ASSERT_EQ(set.near(p.code, p.x, p.y, p.tolerance), answer);
        set.add(p.code, p.x, p.y, p.tolerance);
        points.push_back(p);
      }
    }
  }
}

TEST(NearOrigins, PointsAndTolerancesOutOfBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  PelNearOrigins set;
  EXPECT_FALSE(set.near('a', 1, 1, 1));  // nothing placed yet
  set.add('a', 10, 10, 0.5f);
  set.add('a', nan, 10, 0.5f);  // left out, as the index leaves it out
  EXPECT_FALSE(set.near('a', nan, 10, 0.5f));
  EXPECT_FALSE(set.near('a', 20, 20, 0.5f));
  EXPECT_TRUE(set.near('a', 10.2f, 9.9f, 0.5f));
  EXPECT_FALSE(set.near('b', 10, 10, 0.5f));
  // Huge coordinates are clamped to the outermost cells and still compared exactly.
  set.add('c', 1e30f, -1e30f, 0.5f);
  EXPECT_TRUE(set.near('c', 1e30f, -1e30f, 0.5f));
  EXPECT_FALSE(set.near('c', 1e29f, -1e30f, 0.5f));
  // A tolerance too large for the cells, or not finite, answers yes.
  EXPECT_TRUE(set.near('d', 0, 0, 1e6f));
  EXPECT_TRUE(set.near('d', 0, 0, inf));
  EXPECT_TRUE(set.near('d', 0, 0, nan));
  // An entry with such a tolerance makes every later answer yes, until the set is cleared.
  set.add('e', 0, 0, inf);
  EXPECT_TRUE(set.near('f', 500, 500, 0.5f));
  set.clear();
  EXPECT_FALSE(set.near('f', 500, 500, 0.5f));
  set.add('f', 500, 500, 0.5f);
  EXPECT_TRUE(set.near('f', 500, 500, 0.5f));
}

// A cell holding more characters of its slot than are looked through answers yes.
TEST(NearOrigins, AFullCellAnswersYes) {
  PelNearOrigins set;
  for (int i = 0; i < 10; ++i) set.add('a', 0.002f * float(i % 2), 1.0f, 0.001f);
  EXPECT_FALSE(set.near('a', 0.008f, 1.0f, 0.001f));  // same cell, all looked at
  for (int i = 0; i < 100; ++i) set.add('a', 0.002f * float(i % 2), 1.0f, 0.001f);
  EXPECT_TRUE(set.near('a', 0.008f, 1.0f, 0.001f));
}

// The builder skips the duplicate pass of a page on which no two characters came close: on such a
// page the pass must drop nothing. Pages of lines with a few glyphs drawn again nearby, in the
// same or another font, at another size, right to left or as marks placed on the glyph before.
// Once a repeat is found the index answers for the rest of the page: pages of one text size
// (whose searches tell whether anything came close) and of several (where the pass always runs).
TEST(NearOrigins, APageWhoseOriginsNeverCameCloseHoldsNoRepeats) {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> letter('a', 'f');
  std::uniform_real_distribution<float> unit(0, 1);
  int skipped = 0, skipped_after_a_repeat = 0, dropped = 0;
  for (int round = 0; round < 400; ++round) {
    const bool one_size = round % 2 == 1;
    const bool marks = round % 4 != 1;
    PelTextPageBuilder builder;
    builder.reset(595, 842);
    const float repeat_chance = round % 3 == 0 ? 0.0f : 0.002f * float(round % 7);
    // A glyph of the second font far from the rest, so that both fonts are known to the page.
    testing::add_glyph(builder, {.code = 'z', .x = 300.0f, .y = 20.0f, .font = "F2"});
    for (int line = 0; line < 20; ++line) {
      float x = 20.0f;
      for (int c = 0; c < 40; ++c) {
        testing::Glyph g{.code = letter(random), .x = x, .y = 800.0f - 14.0f * float(line)};
        g.size = line % 5 == 0 && !one_size ? 14.0f : 10.0f;
        if (line % 7 == 3) g.code = 0x5D0 + g.code % 5;  // Hebrew letters: reordered lines
        if (marks && c % 11 == 10) g.code = 0x301;  // a mark, stored where the glyph before ends
        testing::add_glyph(builder, g);
        if (unit(random) < repeat_chance) {
          // Half exactly over the glyph in its font (merged at once), half beside it.
          if (unit(random) < 0.5f) {
            g.x += unit(random) * 2.0f - 1.0f;
            g.y += unit(random) * 2.0f - 1.0f;
            g.font = unit(random) < 0.5f ? "F1" : "F2";
            g.size *= unit(random) < 0.5f || one_size ? 1.0f : 2.0f;
          }
          testing::add_glyph(builder, g);
        }
        x += 5.0f + unit(random);
      }
    }
    const bool close = builder.origins_came_close;
    const bool indexed = builder.duplicate_index_built;
    PelTextPage page = std::move(builder).finish();
    const bool removed = remove_repeated_glyphs(page);
    if (!close) {
      ASSERT_FALSE(removed) << "round " << round;
      ++skipped;
      skipped_after_a_repeat += indexed;
    }
    dropped += removed;
  }
  EXPECT_GT(skipped, 50);
  EXPECT_GT(skipped_after_a_repeat, 10);
  EXPECT_GT(dropped, 20);
}

}  // namespace
}  // namespace PelExtract
