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

PelRedactedPage redact_page(PelPdfDocument& doc, int32_t page,
                            const std::vector<PelRedactRect>& rects) {
  return redact_page_content(doc, page, rects, display_matrix(doc, page));
}

std::string redact(PelPdfDocument& doc, int32_t page, const std::vector<PelRedactRect>& rects) {
  return text_of(redact_page(doc, page, rects).content);
}

// A page of one stream in the test font, with /Fm1 .. /FmN forms drawing each other in a chain
// when `nested_forms` is given: /Fm1 draws /Fm2 and so on; the last one shows `form_text`.
std::shared_ptr<PelPdfDocument> page_with(const std::string& content, int nested_forms = 0,
                                          const std::string& form_text = {},
                                          const std::string& resources = {}) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 90 "
           "/Widths [" + [] {
             std::string widths;
             for (int c = 32; c <= 90; ++c) widths += "500 ";
             return widths;
           }() + "] >>");
  const std::string font = "/Font << /F1 3 0 R >>";
  for (int level = 1; level <= nested_forms; ++level) {
    const int number = 10 + level;
    const bool last = level == nested_forms;
    const std::string resources =
        last ? font : font + " /XObject << /Fm" + std::to_string(level + 1) + " " +
                          std::to_string(number + 1) + " 0 R >>";
    w.set_stream(number, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " +
                             resources + " >>",
                 last ? form_text : "/Fm" + std::to_string(level + 1) + " Do");
  }
  const std::string xobjects = nested_forms > 0 ? " /XObject << /Fm1 11 0 R >>" : "";
  w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + font +
               xobjects + " " + resources + " >> /Contents 5 0 R >>");
  w.set_stream(5, "", content);
  w.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.root = 1;
  return PelTest::open_written(w);
}

}  // namespace

// (AB) at 100 700, size 10: A spans x 100..105, B 105..110; in display space y is 792 - y.
TEST(PageRedaction, DisplayRectanglesReachUserSpace) {
  std::vector<PelTest::RedactPageSpec> pages = {{"BT /F1 10 Tf 100 700 Td (AB) Tj ET"}};
  auto doc = PelTest::open_pdf(PelTest::redaction_document(pages));
  // Nothing removed: the content stays as it was.
  EXPECT_EQ(redact(*doc, 0, {}), "BT /F1 10 Tf 100 700 Td (AB) Tj ET\n");
  const std::string a_removed = "BT /F1 10 Tf 100 700 Td  [-500 <42>] TJ\n ET\n";
  EXPECT_EQ(redact(*doc, 0, {{101, 86, 104, 92}}), a_removed);
  // Corners in either order.
  EXPECT_EQ(redact(*doc, 0, {{104, 92, 101, 86}}), a_removed);
  EXPECT_EQ(redact_page(*doc, 0, {{101, 86, 104, 92}}).removed_glyphs, 1u);
  // The same rectangle in user coordinates misses the glyphs.
  EXPECT_EQ(redact(*doc, 0, {{101, 700, 104, 706}}), "BT /F1 10 Tf 100 700 Td (AB) Tj ET\n");
}

TEST(PageRedaction, RotatedPage) {
  std::vector<PelTest::RedactPageSpec> pages = {{"BT /F1 10 Tf 100 700 Td (AB) Tj ET", 90}};
  auto doc = PelTest::open_pdf(PelTest::redaction_document(pages));
  const PelMatrix m = display_matrix(*doc, 0);
  const PelBox b_display = PelPython::transform_rect_bbox({107.5, 701, 109.5, 705}, m);
  EXPECT_EQ(redact(*doc, 0, {{b_display[0], b_display[1], b_display[2], b_display[3]}}),
            "BT /F1 10 Tf 100 700 Td  [<41> -500] TJ\n ET\n");
  // Where B would be shown without the rotation, nothing is removed.
  EXPECT_EQ(redact(*doc, 0, {{106, 88, 109, 91}}), "BT /F1 10 Tf 100 700 Td (AB) Tj ET\n");
}

// A filtered drawing of a form becomes a copy that the page's Do names; the original form is
// never changed, so other pages and other drawings keep their text.
TEST(PageRedaction, FilteredFormDrawingsBecomeCopies) {
  std::vector<PelTest::RedactPageSpec> pages = {
      {"q 1 0 0 1 0 -100 cm /Fm1 Do Q /Fm1 Do", 0, "BT /F1 10 Tf 100 700 Td (CD) Tj ET"}, {""}};
  auto doc = PelTest::open_pdf(PelTest::redaction_document(pages));
  // The first drawing shows C at x 100..105, y 598..608 on the page: display y 184..194.
  const PelRedactedPage page = redact_page(*doc, 0, {{101, 186, 104, 192}});
  EXPECT_EQ(text_of(page.content), "q 1 0 0 1 0 -100 cm  /PelRedactedForm1 Do\n Q /Fm1 Do\n");
  ASSERT_EQ(page.forms.size(), 1u);
  EXPECT_EQ(page.forms[0].source_object, pages[0].form_number);
  EXPECT_EQ(text_of(page.forms[0].content), "BT /F1 10 Tf 100 700 Td  [-500 <44>] TJ\n ET");
  ASSERT_EQ(page.xobjects.size(), 1u);
  EXPECT_EQ(page.xobjects[0], (PelAddedXObject{"PelRedactedForm1", 0}));
  // A page without text, or outside the document, gives nothing to remove.
  const PelRedactedPage blank = redact_page(*doc, 1, {{0, 0, 612, 792}});
  EXPECT_EQ(blank.removed_glyphs, 0u);
  EXPECT_TRUE(blank.forms.empty());
  EXPECT_EQ(redact(*doc, 7, {{0, 0, 612, 792}}), "");
}

// Forms nested nine deep: the innermost text is removed through a chain of copies, each naming
// the next in its own resources.
TEST(PageRedaction, NestedFormsAreCopiedAlongTheChain) {
  auto doc = page_with("/Fm1 Do", 9, "BT /F1 10 Tf 100 700 Td (AB) Tj ET");
  const PelRedactedPage page = redact_page(*doc, 0, {{101, 86, 104, 92}});
  ASSERT_EQ(page.status, PelRedactStatus::done);
  EXPECT_EQ(text_of(page.content), " /PelRedactedForm1 Do\n\n");
  ASSERT_EQ(page.forms.size(), 9u);
  for (size_t level = 0; level + 1 < 9; ++level) {
    EXPECT_EQ(page.forms[level].source_object, static_cast<int32_t>(11 + level));
    const std::string next = "PelRedactedForm" + std::to_string(level + 2);
    EXPECT_EQ(text_of(page.forms[level].content), " /" + next + " Do\n");
    EXPECT_EQ(page.forms[level].xobjects, (std::vector<PelAddedXObject>{{next, level + 1}}));
  }
  EXPECT_EQ(text_of(page.forms[8].content), "BT /F1 10 Tf 100 700 Td  [-500 <42>] TJ\n ET");
}

// A pattern's cell and a soft mask's group lose the glyphs drawn under the rectangles in copies
// that the page's resources name under the same names; the page's own content stays as it was.
TEST(PageRedaction, PatternCellsAndMaskGroupsBecomeCopies) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 68 "
           "/Widths [500 500 500 500] >>");
  w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 "
           "R >> /Pattern << /P1 20 0 R >> /ExtGState << /GS1 << /SMask << /S /Luminosity /G 21 "
           "0 R >> >> >> >> /Contents 5 0 R >>");
  const std::string content =
      "/Pattern cs /P1 scn 100 690 50 30 re f 0 g /GS1 gs 0 0 612 792 re f";
  w.set_stream(5, "", content);
  // The cell shows AB at 100 700 on the page, the group CD at 200 700.
  w.set_stream(20, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 100 "
                   "/YStep 100 /Matrix [1 0 0 1 100 700] /Resources << /Font << /F1 3 0 R >> >>",
               "BT /F1 10 Tf 0 0 Td (AB) Tj ET");
  w.set_stream(21, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency "
                   ">> /Resources << /Font << /F1 3 0 R >> >>",
               "BT /F1 10 Tf 200 700 Td (CD) Tj ET");
  w.root = 1;
  auto doc = PelTest::open_written(w);
  const PelRedactedPage page = redact_page(*doc, 0, {{101, 86, 104, 92}, {201, 86, 204, 92}});
  ASSERT_EQ(page.status, PelRedactStatus::done);
  EXPECT_EQ(text_of(page.content), content + "\n");
  ASSERT_EQ(page.forms.size(), 2u);
  EXPECT_EQ(page.forms[0].source_object, 20);
  EXPECT_EQ(text_of(page.forms[0].content), "BT /F1 10 Tf 0 0 Td  [-500 <42>] TJ\n ET");
  EXPECT_EQ(page.forms[1].source_object, 21);
  EXPECT_EQ(text_of(page.forms[1].content), "BT /F1 10 Tf 200 700 Td  [-500 <44>] TJ\n ET");
  ASSERT_EQ(page.replaced.size(), 2u);
  EXPECT_FALSE(page.replaced[0].mask);
  EXPECT_EQ(page.replaced[0].name, "P1");
  EXPECT_EQ(page.replaced[0].copy, 0u);
  EXPECT_TRUE(page.replaced[1].mask);
  EXPECT_EQ(page.replaced[1].name, "GS1");
  EXPECT_EQ(page.replaced[1].copy, 1u);
  EXPECT_TRUE(page.xobjects.empty());
  // The pattern's fill lies away from the rectangle, though a repetition of its cell would put A
  // under it; the group's text lies away too: nothing to copy.
  const PelRedactedPage away = redact_page(*doc, 0, {{401, 86, 404, 92}});
  EXPECT_TRUE(away.forms.empty());
  EXPECT_TRUE(away.replaced.empty());
}

// Where the content reader stops, the page cannot be redacted whole: the call says so instead of
// removing part of what is there.
TEST(PageRedaction, ReadingLimitsFailThePage) {
  std::string many = "BT /F1 10 Tf 100 700 Td (AB) Tj ET ";
  for (int i = 0; i < 65537; ++i) many += "/Fm1 Do ";
  auto doc = page_with(many, 1, "0 0 m");
  EXPECT_EQ(redact_page(*doc, 0, {{101, 86, 104, 92}}).status, PelRedactStatus::limit_reached);
  auto fewer = page_with("BT /F1 10 Tf 100 700 Td (AB) Tj ET /Fm1 Do /Fm1 Do", 1, "0 0 m");
  EXPECT_EQ(redact_page(*fewer, 0, {{101, 86, 104, 92}}).status, PelRedactStatus::done);
}

TEST(PageRedaction, MatrixRectBbox) {
  EXPECT_EQ(matrix_rect_bbox({0, 0, 100, 50}, {1, 0, 0, -1, 0, 792}),
            (PelRedactRect{0, 742, 100, 792}));
  EXPECT_EQ(matrix_rect_bbox({100, 50, 0, 0}, {0, 1, -1, 0, 10, 0}),
            (PelRedactRect{-40, 0, 10, 100}));
}

// A text object whose clipping glyphs are all removed clips to nothing instead of not at all; one
// that keeps a clipping glyph, or never clipped, is left as it was.
TEST(PageRedaction, ClippingTextRemovedWholeStillClips) {
  struct Case {
    const char* content;
    const char* expected;
  };
  const Case cases[] = {
      {"BT 7 Tr /F1 10 Tf 100 700 Td (AB) Tj ET /Sh1 sh",
       "BT 7 Tr /F1 10 Tf 100 700 Td  [-1000] TJ\n  ET 0 0 0 0 re W n\n /Sh1 sh\n"},
      {"BT 4 Tr /F1 10 Tf 100 700 Td (A) Tj (B) Tj ET",
       "BT 4 Tr /F1 10 Tf 100 700 Td  [-500] TJ\n  [-500] TJ\n  ET 0 0 0 0 re W n\n\n"},
      {"BT 7 Tr /F1 10 Tf 100 700 Td (AB) Tj 0 -100 Td (C) Tj ET",
       "BT 7 Tr /F1 10 Tf 100 700 Td  [-1000] TJ\n 0 -100 Td (C) Tj ET\n"},
      {"BT /F1 10 Tf 100 700 Td (AB) Tj 7 Tr (C) Tj ET",
       "BT /F1 10 Tf 100 700 Td  [-1000] TJ\n 7 Tr (C) Tj ET\n"},
      {"BT /F1 10 Tf 100 700 Td (AB) Tj ET", "BT /F1 10 Tf 100 700 Td  [-1000] TJ\n ET\n"},
  };
  for (const Case& c : cases) {
    auto doc = page_with(c.content);
    EXPECT_EQ(text_of(redact_page(*doc, 0, {{101, 86, 109, 92}}).content), c.expected)
        << c.content;
  }
}

// A sequence that names its property list in the resources gets a copy without the text entries,
// named in the page's resources; the original goes only when no kept sequence names it.
TEST(PageRedaction, NamedPropertyListsAreCopied) {
  auto doc = page_with(
      "BT /F1 10 Tf 100 700 Td /Span /P1 BDC (AB) Tj EMC /Span /P2 BDC (C) Tj EMC ET "
      "BT /F1 10 Tf 100 500 Td /Span /P2 BDC (D) Tj EMC /Span /P3 BDC (E) Tj EMC ET",
      0, {}, "/Properties << /P1 << /ActualText (ab) /Lang (en) >> /P2 << /E (c) >> "
             "/P3 << /MCID 3 >> >>");
  const PelRedactedPage page = redact_page(*doc, 0, {{101, 86, 114, 92}});
  EXPECT_EQ(text_of(page.content),
            "BT /F1 10 Tf 100 700 Td  /Span /PelRedactedProps1 BDC\n  [-1000] TJ\n EMC  /Span "
            "/PelRedactedProps2 BDC\n  [-500] TJ\n EMC ET BT /F1 10 Tf 100 500 Td /Span /P2 BDC "
            "(D) Tj EMC /Span /P3 BDC (E) Tj EMC ET\n");
  EXPECT_EQ(page.properties, (std::vector<PelAddedPropertyList>{
                                 {"PelRedactedProps1", "<<  /Lang (en) >>"},
                                 {"PelRedactedProps2", "<<  >>"}}));
  EXPECT_EQ(page.dropped_properties, std::vector<std::string>{"P1"});
}
