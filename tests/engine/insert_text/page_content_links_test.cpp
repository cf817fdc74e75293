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
  EXPECT_EQ(d, (PelMatrix{1, 0, 0, -1, 0, 792}));
  const PelMatrix i = invert_matrix(d);
  EXPECT_EQ(i, (PelMatrix{1, 0, 0, -1, 0, 792}));
  EXPECT_FLOAT_EQ(i[0] * 72 + i[2] * 100 + i[4], 72);
  EXPECT_FLOAT_EQ(i[1] * 72 + i[3] * 100 + i[5], 692);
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

struct LinkCase {
  std::string page;
  std::string expected_page;
  int32_t array_number;
  std::string expected_array;
  std::set<int32_t> rewritten_arrays = {};
};

TEST(LinkPageContent, ContentsForms) {
  std::map<int32_t, PelPdfObject> objects;
  objects[5].body_text = "<< /Length 3 >>\nstream\nabc\nendstream";
  objects[5].has_stream = true;
  objects[7].body_text = "\n[5 0 R 6 0 R]";
  objects[7].number = 7;
  const ObjectLoader load = [&objects](int32_t number) { return objects[number]; };
  const ContentStreamNumbers numbers{46, 47, 48};
  const LinkCase cases[] = {
      {"<< /Contents [5 0 R 6 0 R] >>", "<< /Contents [ 46 0 R 5 0 R 6 0 R 47 0 R 48 0 R ] >>", 0, ""},
      {"<< /Contents 5 0 R >>", "<< /Contents [ 46 0 R 5 0 R 47 0 R 48 0 R ] >>", 0, ""},
      // A reference written across lines, with comments, is replaced whole.
      {"<< /Contents % page\n5\n0 % gen\nR /Type /Page >>",
       "<< /Contents % page\n[ 46 0 R 5\n0 % gen\nR 47 0 R 48 0 R ] /Type /Page >>", 0, ""},
      {"<< /Contents 7\n0\nR >>", "<< /Contents 7\n0\nR >>", 7,
       "7 0 obj\n\n[ 46 0 R 5 0 R 6 0 R 47 0 R 48 0 R ]\nendobj\n"},
      {"<< /Contents 7 0 R >>", "<< /Contents 7 0 R >>", 7,
       "7 0 obj\n\n[ 46 0 R 5 0 R 6 0 R 47 0 R 48 0 R ]\nendobj\n"},
      {"<< /Type /Page >>", "<< /Type /Page  /Contents 48 0 R >>", 0, ""},
      // A value that is no reference must not send the rewrite into the next entry.
      {"<< /Contents null /Resources 3 0 R >>", "<< /Contents 48 0 R  /Resources 3 0 R >>", 0, ""},
      {"<< /Contents [5 0 R >>", "<< /Contents [5 0 R >>", 0, ""},
      // An inline annotation's /Contents is not the page's.
      {"<< /Annots [<< /Subtype /Text /Contents (note) >>] /Contents 5 0 R >>",
       "<< /Annots [<< /Subtype /Text /Contents (note) >>] /Contents [ 46 0 R 5 0 R 47 0 R 48 0 R ] >>",
       0, ""},
      {"<< /Annots [<< /Contents (note) >>] >>",
       "<< /Annots [<< /Contents (note) >>]  /Contents 48 0 R >>", 0, ""},
      {"<< /Type /Page /Contents", "<< /Type /Page /Contents", 0, ""},
      // Object 7 already carries another page's streams: this page gets its own array.
      {"<< /Contents 7 0 R >>", "<< /Contents [ 46 0 R 5 0 R 6 0 R 47 0 R 48 0 R ] >>", 0, "", {7}},
  };
  for (const LinkCase& c : cases) {
    std::string page = c.page;
    std::string array_text;
    int32_t array_number = -1;
    link_page_content(page, numbers, load, c.rewritten_arrays, array_text, array_number);
    EXPECT_EQ(page, c.expected_page) << c.page;
    EXPECT_EQ(array_number, c.array_number) << c.page;
    EXPECT_EQ(array_text, c.expected_array) << c.page;
  }
  EXPECT_EQ(bracket_stream_object(41, 'q'),
            "41 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj\n");
}

}  // namespace
}  // namespace PelExtract
