/*
 * Tests the transform from PDF page space to displayed page space, built from a media box, a crop
 * box and a /Rotate value, and the helpers that apply it to points, directions and boxes.
 * displayed_size passes the matrix and the crop box to displayed_page_size, so each case comes
 * down to a width and a height on the 612 by 792 page.
 */
#include "python_module/page_display_matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace PelPython {
namespace {

constexpr PelBox kLetter{0.0f, 0.0f, 612.0f, 792.0f};

PelPoint displayed_size(std::int32_t rotate, PelBox media = kLetter, PelBox crop = kLetter) {
  return displayed_page_size(crop, page_display_matrix(media, crop, rotate));
}

TEST(PageDisplayMatrix, RotationsSnapToQuarterTurns) {
  struct Case {
    std::int32_t rotate;
    bool landscape;
  };
  // Rotations round to the nearest quarter turn: 44 stays upright and 45 turns, 314 turns and 315
  // is upright again; INT_MIN reduces to 232 and so lands on 270.
  const Case cases[] = {{0, false},    {90, true},    {180, false}, {270, true},  {44, false},
                        {45, true},    {314, true},   {315, false}, {-90, true},  {450, true},
                        {-360, false}, {INT_MIN, true},  {INT_MAX, true}, {INT_MIN + 1, true}};
  for (const Case& c : cases) {
    const PelPoint size = displayed_size(c.rotate);
    EXPECT_NEAR(size[0], c.landscape ? 792.0f : 612.0f, 1e-3f) << c.rotate;
    EXPECT_NEAR(size[1], c.landscape ? 612.0f : 792.0f, 1e-3f) << c.rotate;
  }
}

TEST(PageDisplayMatrix, RotationOfAny32BitValueIsNormalised) {
  EXPECT_EQ(normalized_rotation(INT_MIN), 232);  // -2147483648 = -5965233 * 360 + 232
  // 2147483647 = 5965232 * 360 + 127, and -1 wraps to 359 rather than staying negative.
  EXPECT_EQ(normalized_rotation(INT_MAX), 127);
  EXPECT_EQ(normalized_rotation(-1), 359);
  EXPECT_EQ(normalized_rotation(720), 0);
}

TEST(PageDisplayMatrix, UnrotatedPageFlipsYAboutTheVisibleArea) {
  // The crop's top-left PDF corner (50, 400) goes to the origin, because y is flipped about the
  // top of the crop.
  const PelMatrix m = page_display_matrix({0, 0, 612, 792}, {50, 50, 300, 400}, 0);
  const PelPoint top_left = transform_point({50.0f, 400.0f}, m);
  EXPECT_FLOAT_EQ(top_left[0], 0.0f);
  EXPECT_FLOAT_EQ(top_left[1], 0.0f);
  // A 50 by 30 rectangle keeps its size, so without rotation the matrix only flips and shifts.
  const PelBox box = transform_rect_bbox({100, 100, 150, 130}, m);
  EXPECT_FLOAT_EQ(box[2] - box[0], 50.0f);
  EXPECT_FLOAT_EQ(box[3] - box[1], 30.0f);
}

TEST(PageDisplayMatrix, QuarterTurnPutsBottomLeftAtTopLeft) {
  const PelMatrix m = page_display_matrix(kLetter, kLetter, 90);
  const PelPoint corner = transform_point({0.0f, 0.0f}, m);
  EXPECT_NEAR(corner[0], 0.0f, 1e-3f);
  EXPECT_NEAR(corner[1], 0.0f, 1e-3f);
  // Directions ignore translation: PDF +x becomes displayed +y after a quarter turn.
  const PelPoint dir = transform_direction({1.0f, 0.0f}, m);
  EXPECT_NEAR(dir[0], 0.0f, 1e-6f);
  EXPECT_NEAR(dir[1], 1.0f, 1e-6f);
  EXPECT_NE(m[0], 0.0f);  // the residue of a float cosine, as the outputs show it
}

TEST(PageDisplayMatrix, DegenerateAndReversedBoxes) {
  // No overlap, and an overlap thinner than one unit: the unit square.
  for (const PelBox crop : {PelBox{700, 700, 800, 800}, PelBox{0, 0, 0.5f, 792}}) {
    const PelMatrix m = page_display_matrix(kLetter, crop, 0);
    EXPECT_EQ(m, (PelMatrix{1, 0, 0, -1, 0, 1}));
  }
  // Boxes given with their corners reversed produce the same matrix as the ordered letter box.
  EXPECT_EQ(page_display_matrix({612, 792, 0, 0}, {612, 792, 0, 0}, 0),
            page_display_matrix(kLetter, kLetter, 0));
}

TEST(PageDisplayMatrix, NotANumberSizeIsZero) {
  // A NaN width comes out as 0 rather than as NaN.
  const PelPoint size = displayed_page_size({0, 0, NAN, 10}, page_display_matrix(kLetter, kLetter, 0));
  EXPECT_EQ(size[0], 0.0f);
}

}  // namespace
}  // namespace PelPython
