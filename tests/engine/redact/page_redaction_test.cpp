#include "redact/page_redaction.h"

#include <gtest/gtest.h>

#include "extract/page_box.h"
#include "python_module/page_display_matrix.h"
#include "tests/engine/redact/redaction_test_document.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;

namespace {

using PelTest::text_of;

PelMatrix display_matrix(PelPdfDocument& doc, int32_t page) {
  return PelPython::page_display_matrix(collect_page_box(doc, page));
}

std::string redact(PelPdfDocument& doc, int32_t page, const std::vector<PelRedactRect>& rects,
                   PelObjectContents* objects = nullptr) {
  PelObjectContents own;
  return text_of(redact_page_content(doc, page, rects, objects ? objects : &own,
                                     display_matrix(doc, page)));
}

}  // namespace

// (AB) at 100 700, size 10: A spans x 100..105, B 105..110; in display space y is 792 - y.
TEST(PageRedaction, DisplayRectanglesReachUserSpace) {
  std::vector<PelTest::RedactPageSpec> pages = {{"BT /F1 10 Tf 100 700 Td (AB) Tj ET"}};
  auto doc = PelTest::open_pdf(PelTest::redaction_document(pages));
  const std::string kept = "BT\n /F1 10 Tf\n 100 700 Td\n[<4142>] TJ\nET\n";
  EXPECT_EQ(redact(*doc, 0, {}), kept);
  EXPECT_EQ(redact(*doc, 0, {{101, 86, 104, 92}}),
            "BT\n /F1 10 Tf\n 100 700 Td\n[-500 <42>] TJ\nET\n");
  // Corners in either order.
  EXPECT_EQ(redact(*doc, 0, {{104, 92, 101, 86}}),
            "BT\n /F1 10 Tf\n 100 700 Td\n[-500 <42>] TJ\nET\n");
  // The same rectangle in user coordinates misses the glyphs.
  EXPECT_EQ(redact(*doc, 0, {{101, 700, 104, 706}}), kept);
}

TEST(PageRedaction, RotatedPage) {
  std::vector<PelTest::RedactPageSpec> pages = {{"BT /F1 10 Tf 100 700 Td (AB) Tj ET", 90}};
  auto doc = PelTest::open_pdf(PelTest::redaction_document(pages));
  const PelMatrix m = display_matrix(*doc, 0);
  const PelBox b_display = PelPython::transform_rect_bbox({106, 701, 109, 705}, m);
  EXPECT_EQ(redact(*doc, 0, {{b_display[0], b_display[1], b_display[2], b_display[3]}}),
            "BT\n /F1 10 Tf\n 100 700 Td\n[<41> -500] TJ\nET\n");
  // Where B would be shown without the rotation, nothing is removed.
  EXPECT_EQ(redact(*doc, 0, {{106, 88, 109, 91}}),
            "BT\n /F1 10 Tf\n 100 700 Td\n[<4142>] TJ\nET\n");
}

TEST(PageRedaction, FormsAndPagesWithoutContent) {
  std::vector<PelTest::RedactPageSpec> pages = {
      {"q 1 0 0 1 0 -100 cm /Fm1 Do Q", 0, "BT /F1 10 Tf 100 700 Td (CD) Tj ET"}, {""}};
  auto doc = PelTest::open_pdf(PelTest::redaction_document(pages));
  PelObjectContents objects;
  // The form shows C at x 100..105, y 598..608 on the page: display y 184..194.
  EXPECT_EQ(redact(*doc, 0, {{101, 186, 104, 192}}, &objects),
            " q\n 1 0 0 1 0 -100 cm\n /Fm1 Do\n Q\n");
  ASSERT_EQ(objects.count(pages[0].form_number), 1u);
  EXPECT_EQ(text_of(objects[pages[0].form_number]),
            "BT\n /F1 10 Tf\n 100 700 Td\n[-500 <44>] TJ\nET\n");
  objects.clear();
  EXPECT_EQ(redact(*doc, 1, {{0, 0, 612, 792}}, &objects), "");
  EXPECT_EQ(redact(*doc, 7, {{0, 0, 612, 792}}, &objects), "");
  EXPECT_TRUE(objects.empty());
}
