#include "python_module/reading_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "python_module/page_display_matrix.h"
#include "tests/engine/python_module/output_test_support.h"

namespace PelPython {
namespace {

using namespace PelOutputTest;

// A block whose displayed box on an unrotated 612 x 792 page has left edge `left` and bottom
// edge `bottom`.
PelBlockRecord displayed_block(float left, float bottom) {
  PelBlockRecord block;
  block.bbox = {left, 792.0f - bottom, left + 50.0f, 792.0f - bottom + 10.0f};
  return block;
}

std::vector<std::size_t> sorted_positions(const std::vector<PelBlockRecord>& blocks,
                                          std::int32_t rotate = 0) {
  PelTextPage page = make_page({}, rotate);
  page.blocks = blocks;
  const auto order = blocks_in_order(page, page_display_matrix(page), true);
  std::vector<std::size_t> positions;
  for (const PelBlockRecord* b : order) positions.push_back(static_cast<std::size_t>(b - page.blocks.data()));
  return positions;
}

TEST(ReadingOrder, RowsSnapToEvenBottomsThenLeftEdges) {
  const PelMatrix m = page_display_matrix(make_page({}));
  // Keys 100 and 102: the higher row first whatever the left edges.
  EXPECT_TRUE(reading_order_less(displayed_block(300, 100.4f), displayed_block(10, 101.2f), m));
  // One key, 102: the left edge decides.
  EXPECT_TRUE(reading_order_less(displayed_block(10, 102.9f), displayed_block(300, 101.2f), m));
  EXPECT_FALSE(reading_order_less(displayed_block(300, 101.2f), displayed_block(10, 102.9f), m));
  // Equal key and left edge: stored order.
  EXPECT_EQ(sorted_positions({displayed_block(5, 50), displayed_block(5, 50.5f)}),
            (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(sorted_positions({displayed_block(5, 300), displayed_block(200, 100),
                              displayed_block(5, 100)}),
            (std::vector<std::size_t>{2, 1, 0}));
}

TEST(ReadingOrder, FollowsTheRotatedPage) {
  // Upright, the block higher on the page leads; turned by 90 degrees, the block with the
  // smaller PDF x does.
  PelBlockRecord high_right, low_left;
  high_right.bbox = {400, 600, 450, 610};
  low_left.bbox = {100, 100, 150, 110};
  EXPECT_EQ(sorted_positions({low_left, high_right}, 0), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(sorted_positions({high_right, low_left}, 90), (std::vector<std::size_t>{1, 0}));
}

// Paragraphs drawn one above the other and ending at one right edge share a bottom edge on a page
// shown turned by /Rotate: they still read from the top of their text down.
TEST(ReadingOrder, FollowsTheDirectionOfTheText) {
  auto paragraph = [](float top) {
    return make_block({make_line("justified", 100, top), make_line("paragraph", 100, top - 12)});
  };
  const std::vector<PelBlockRecord> stored{paragraph(500), paragraph(700), paragraph(600)};
  for (const std::int32_t rotate : {0, 90, 180, 270}) {
    EXPECT_EQ(sorted_positions(stored, rotate), (std::vector<std::size_t>{1, 2, 0})) << rotate;
  }
  // Drawn running up an upright page, the next line to the right of the one before.
  auto turned = [](float left, const char* text = "up") {
    PelBlockRecord block = make_block({make_line(text, left, 100)});
    block.lines[0].dir = {0.0f, 1.0f};
    block.bbox = {left, 100, left + 20, 400};
    return block;
  };
  EXPECT_EQ(sorted_positions({turned(200), turned(100), turned(150)}),
            (std::vector<std::size_t>{1, 2, 0}));
  // Turned labels of a figure leave an upright page as it was unless they hold more than twice
  // its upright text (36 characters here).
  const std::vector<PelBlockRecord> labelled{
      paragraph(500), turned(50, "forty characters of turned labels, here."), paragraph(700)};
  EXPECT_EQ(sorted_positions(labelled), (std::vector<std::size_t>{2, 0, 1}));
  const std::vector<PelBlockRecord> turned_page{
      paragraph(500),
      turned(50, "eighty characters of turned text, which is more than twice what the page holds"),
      paragraph(700)};
  EXPECT_EQ(sorted_positions(turned_page), (std::vector<std::size_t>{1, 0, 2}));
}

TEST(ReadingOrder, BoxesThatAreNotNumbersStayInBounds) {
  std::vector<PelBlockRecord> blocks;
  for (int i = 0; i < 80; ++i) {
    blocks.push_back(i % 3 == 0 ? PelBlockRecord{} : displayed_block(float(i % 7), float(80 - i)));
    if (i % 3 == 0) blocks.back().bbox = {NAN, NAN, NAN, NAN};
  }
  const std::vector<std::size_t> positions = sorted_positions(blocks);
  ASSERT_EQ(positions.size(), blocks.size());
  // Every block once; those without a number last, in stored order.
  std::vector<bool> seen(blocks.size());
  for (std::size_t p : positions) seen.at(p) = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 80);
  EXPECT_EQ(positions[53], 0u);
  EXPECT_EQ(positions.back(), 78u);
}

TEST(ReadingOrder, IndexedBlocksKeepTheirStoredPositions) {
  const std::vector<PelBlockRecord> blocks{displayed_block(0, 500), displayed_block(0, 100)};
  std::vector<IndexedBlock> indexed{{&blocks[0], 0}, {&blocks[1], 1}};
  sort_reading_order(indexed, page_display_matrix(make_page({})));
  EXPECT_EQ(indexed[0].index, 1u);
  EXPECT_EQ(indexed[0].block, &blocks[1]);
}

}  // namespace
}  // namespace PelPython
