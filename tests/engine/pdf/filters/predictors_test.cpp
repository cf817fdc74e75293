#include "pdf/filters/predictors.h"

#include <gtest/gtest.h>

using namespace PelExtract;

namespace {

PelDecodeParms parms(int predictor, int colors, int bpc, int columns) {
  PelDecodeParms p;
  p.predictor = predictor;
  p.colors = colors;
  p.bits_per_component = bpc;
  p.columns = columns;
  return p;
}

}  // namespace

TEST(Predictors, PngRowTags) {
  // Three columns, one byte each: rows of a tag and three bytes.
  const std::vector<uint8_t> input = {
      0, 10, 20, 30,  // none
      1, 1,  1,  1,   // sub: 1 2 3
      2, 1,  1,  1,   // up
      3, 4,  4,  4,   // average
      4, 1,  1,  1,   // paeth
  };
  const auto out = apply_predictor(input, parms(12, 1, 8, 3));
  const std::vector<uint8_t> expected = {10, 20, 30, 1, 2, 3, 2, 3, 4, 5, 8, 10, 6, 9, 11};
  EXPECT_EQ(out, expected);
}

TEST(Predictors, SizesAndTags) {
  const std::vector<uint8_t> two_rows = {0, 1, 2, 3, 0, 4, 5, 6};
  EXPECT_EQ(apply_predictor(two_rows, parms(10, 1, 8, 3)).size(), 6u);
  // A truncated last row keeps the complete rows.
  std::vector<uint8_t> nine = two_rows;
  nine.push_back(0);
  EXPECT_EQ(apply_predictor(nine, parms(10, 1, 8, 3)), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(apply_predictor(std::vector<uint8_t>{0, 1}, parms(10, 1, 8, 3)).empty());
  EXPECT_TRUE(apply_predictor(std::vector<uint8_t>{5, 1, 2, 3}, parms(15, 1, 8, 3)).empty());
  for (const int predictor : {1, 3, 9, 16}) {
    EXPECT_EQ(apply_predictor(two_rows, parms(predictor, 1, 8, 3)), two_rows) << predictor;
  }
  // Row sizes that overflow 32 bits do not wrap into small rows.
  EXPECT_TRUE(apply_predictor(two_rows, parms(12, 0x7fffffff, 16, 0x7fffffff)).empty());
  EXPECT_TRUE(apply_predictor(two_rows, parms(2, 65536, 65536, 65536)).empty());
}

TEST(Predictors, Tiff) {
  const std::vector<uint8_t> row = {10, 20, 30, 1, 2, 3};
  EXPECT_EQ(apply_predictor(row, parms(2, 3, 8, 2)), (std::vector<uint8_t>{10, 20, 30, 11, 22, 33}));
  std::vector<uint8_t> truncated = row;
  truncated.push_back(7);
  EXPECT_EQ(apply_predictor(truncated, parms(2, 3, 8, 2)).size(), 6u);
}
