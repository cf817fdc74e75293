/*
 * Checks two tag helpers. collect_subset_tags adds to a set every run of exactly six capital
 * letters that follows a slash and ends in a plus; lowercase letters, five or seven letters, or no
 * slash give nothing. take_subset_tag hands out a slot's own tag or a different six-letter variant
 * when that tag is taken, and records each tag it returns.
 */
#include "insert_text/subset_tags.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

TEST(SubsetTags, CollectsTagsAfterASlash) {
  std::set<std::string> tags;
  collect_subset_tags("/BaseFont /ABCDEF+Sans /FontName/QWERTY+X-Bold /F1 +GHIJKL+ (/ZZZZZZ+) "
                      "/abcdef+x /ABCDE+x /ABCDEFG+x", tags);
  EXPECT_EQ(tags, (std::set<std::string>{"ABCDEF", "QWERTY", "ZZZZZZ"}));
  std::set<std::string> none;
  collect_subset_tags("+ABCDEF+", none);
  collect_subset_tags("", none);
  EXPECT_TRUE(none.empty());
}

TEST(SubsetTags, TakesTheSlotsTagOrTheFirstFreeVariant) {
  std::set<std::string> taken;
  // The first call for slot (0, 0, 0) gets its own tag; the repeat finds that tag in the set and
  // must get another one.
  EXPECT_EQ(take_subset_tag(0, 0, 0, taken), "AHOVCJ");
  const std::string second = take_subset_tag(0, 0, 0, taken);
  EXPECT_NE(second, "AHOVCJ");
  EXPECT_EQ(second.size(), 6u);
  // Slot 1 of the regular fonts and slot 0 of the italic ones have the same own tag.
  const std::string slot_one = take_subset_tag(1, 0, 0, taken);
  // Because the tags collide, this later call gets a variant, and four calls leave four distinct
  // tags.
  EXPECT_NE(take_subset_tag(0, 0, 1, taken), slot_one);
  EXPECT_EQ(taken.size(), 4u);
}

}  // namespace
}  // namespace PelExtract
