/*
 * Tests the helpers that place inserted content on a page: the matrix from PDF page space to the
 * top-left display space of the crop box and its inverse, the /Contents value that brackets a
 * page's streams with the inserted ones, and the page dictionary written with that value. Each
 * test feeds fixed inputs and compares exact matrices or strings.
 */
#include "insert_text/page_content_links.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace PelExtract {
namespace {

TEST(BoxDisplayMatrix, UnrotatedPageAndInverse) {
  PelPageBox box;
  box.crop_box = {0, 0, 612, 792};
  const PelMatrix d = box_display_matrix(box);
  // With no rotation y is flipped about the box height, so display (72, 100) is PDF (72, 692), and
  // the flip is its own inverse, as the next checks trace.
  EXPECT_EQ(d, (PelMatrix{1, 0, 0, -1, 0, 792}));
  const PelMatrix i = invert_matrix(d);
  EXPECT_EQ(i, (PelMatrix{1, 0, 0, -1, 0, 792}));
  EXPECT_FLOAT_EQ(i[0] * 72 + i[2] * 100 + i[4], 72);
  EXPECT_FLOAT_EQ(i[1] * 72 + i[3] * 100 + i[5], 692);
  // The determinant 1*4 - 2*2 is zero, so no inverse exists and the identity comes back.
  EXPECT_EQ(invert_matrix({1, 2, 2, 4, 5, 6}), (PelMatrix{1, 0, 0, 1, 0, 0}));
}

TEST(BoxDisplayMatrix, RotationIsNormalisedAndSnapped) {
  auto matrix_for = [](int32_t rotate) {
    PelPageBox box;
    box.crop_box = {0, 0, 200, 100};
    box.rotate = rotate;
    return box_display_matrix(box);
  };
  const struct {
    int32_t given;
    int32_t same_as;
  } cases[] = {{-90, 270}, {44, 0}, {45, 90}, {359, 0}, {720, 0}, {-450, 270}};
  for (const auto& c : cases) {
    const PelMatrix a = matrix_for(c.given), b = matrix_for(c.same_as);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], 1e-4) << c.given;
  }
  // Rotation 90: the display box is 100 wide, 200 high and starts at the origin.
  const PelMatrix m = matrix_for(90);
  const float corners[4][2] = {{0, 0}, {200, 0}, {0, 100}, {200, 100}};
  for (const auto& p : corners) {
    const float x = m[0] * p[0] + m[2] * p[1] + m[4];
    const float y = m[1] * p[0] + m[3] * p[1] + m[5];
    EXPECT_GE(x, -1e-3f);
    EXPECT_LE(x, 100.001f);
    EXPECT_GE(y, -1e-3f);
    EXPECT_LE(y, 200.001f);
  }
}

TEST(LinkPageContent, ContentsValueNamesTheStreamsRead) {
  // The second list gives save, restore, closing and content stream numbers: the save comes first,
  // then the page's streams, the closing stream unless it is 0, then the restore and the new
  // content.
  EXPECT_EQ(linked_contents_value({5, 6}, {46, 47, 0, 48}),
            "[46 0 R 5 0 R 6 0 R 47 0 R 48 0 R]");
  EXPECT_EQ(linked_contents_value({5}, {46, 47, 49, 48}), "[46 0 R 5 0 R 49 0 R 47 0 R 48 0 R]");
  // A page that draws nothing gets the new stream alone, without the brackets.
  EXPECT_EQ(linked_contents_value({}, {46, 47, 0, 48}), "48 0 R");
}

TEST(LinkPageContent, PageDictionaryIsWrittenClean) {
  struct Case {
    std::string page;
    std::string expected;
  };
  const Case cases[] = {
      {"<< /Type /Page /Contents [5 0 R 6 0 R] >>", "<< /Type /Page /Contents [C] >>"},
      // Delimiters in comments and strings, garbage and duplicate keys, unterminated values.
      {"<< /Type /Page /Resources << /Font << /F1 5 0 R % x >>\n >> >> /Contents 7 0 R >>",
       "<< /Type /Page /Resources << /Font << /F1 5 0 R >> >> /Contents [C] >>"},
      {"<< /X << /Private (a >> b) >> /Contents 7 0 R >>",
       "<< /X << /Private (a >> b) >> /Contents [C] >>"},
      {"<< /Type /Page junk /Contents 7 0 R /Contents 8 0 R >>",
       "<< /Type /Page /Contents [C] >>"},
      {"<< /Type /Page /Contents [5 0 R >>", "<< /Type /Page /Contents [C] >>"},
      // An inline annotation's /Contents is not the page's.
      {"<< /Annots [<< /Contents (note) >>] >>",
       "<< /Annots [<< /Contents (note) >>] /Contents [C] >>"},
  };
  for (const Case& c : cases) EXPECT_EQ(written_page_dict(c.page, "[C]", {}), c.expected) << c.page;
  EXPECT_EQ(written_page_dict("<< /Resources 4 0 R >>", "9 0 R", "<< /Font << >> >>"),
            "<< /Resources << /Font << >> >> /Contents 9 0 R >>");
  EXPECT_EQ(bracket_stream_object(41, 'q'),
            "41 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj\n");
}

}  // namespace
}  // namespace PelExtract
