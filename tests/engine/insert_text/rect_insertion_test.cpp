/*
 * Tests insert_rects_to_pages end to end: a small PDF is built, rectangles are requested per page
 * index in display coordinates, and the returned bytes are checked as text, with qpdf and, for
 * colours, by rendering. The output keeps the document's bytes ahead of the new objects, so
 * searches start at the old byte count. New numbers follow the highest object: a shared save
 * stream, a shared restore stream, then one rectangle stream per page in page order.
 */
#include "insert_text/rect_insertion.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "pdf/document.h"
#include "tests/engine/support/poppler_run.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/qpdf_check.h"

namespace PelExtract {
namespace {

std::shared_ptr<PelPdfDocument> open(const std::string& pdf) {
  return PelPdfDocument::open_from_bytes(PelTest::to_bytes(pdf));
}

std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Corners may come in any order and colour channels may lie outside 0..255; the insertion
// normalises and clamps them, as the first test shows.
RectInsertItem rect(float x0, float y0, float x1, float y1, std::array<int32_t, 3> color) {
  return {{x0, y0, x1, y1}, color};
}

// Catalog 1, pages 2, page 3 with /Contents 5 0 R, content 5; highest object 5.
PelTest::PdfWriter one_page(const std::string& contents) {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>" + contents + " >>");
  // Stream 4 paints a 10-point blue square at the PDF origin and object 5 is an array naming it,
  // so the contents argument picks a direct stream, an array object or nothing.
  writer.set_stream(4, "", "0 0 1 rg 0 0 10 10 re f");
  writer.set(5, "[4 0 R]");
  writer.root = 1;
  return writer;
}

TEST(RectInsertion, PageTextAndObjectNumbers) {
  auto document = open(one_page(" /Contents 4 0 R").build());
  ASSERT_TRUE(document);
  RectInsertRequest request;
  request[0] = {rect(100, 100, 200, 150, {255, 0, 0}), rect(200, 150, 100, 100, {300, -5, 128})};
  std::vector<std::pair<int32_t, int32_t>> calls;
  const std::string out = as_text(insert_rects_to_pages(
      *document, request, [&calls](int32_t a, int32_t b) { calls.emplace_back(a, b); }));
  // The highest object is 5, so 6 is the save stream, 7 the restore stream and 8 the rectangles;
  // each bracket stream holds a newline, the operator and a newline, three bytes.
  EXPECT_NE(out.find("6 0 obj\n<< /Length 3 >>\nstream\n\nq\n\nendstream\nendobj\n"), std::string::npos);
  EXPECT_NE(out.find("7 0 obj\n<< /Length 3 >>\nstream\n\nQ\n\nendstream\nendobj\n"), std::string::npos);
  // Display 100..200 by 100..150 on a 792-high page becomes PDF x 100, y 792 - 150 = 642, 100 by
  // 50; the swapped corners give the same box and 128/255 prints as 0.502. Each rectangle takes 57
  // bytes, two take 114.
  EXPECT_NE(out.find("8 0 obj\n<< /Length 114 >>\nstream\n"
                     "1.000 0.000 0.000 rg\n100.000 642.000 100.000 50.000 re\nf\n"
                     "1.000 0.000 0.502 rg\n100.000 642.000 100.000 50.000 re\nf\n"
                     "\nendstream\nendobj\n"),
            std::string::npos);
  EXPECT_NE(out.find("/Contents [6 0 R 4 0 R 7 0 R 8 0 R]"), std::string::npos);
  // There is one request page, so the callback is called once, with 0 and 1.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  EXPECT_TRUE(PelTest::qpdf_check(out));
  // The rectangle is drawn: display (150, 125) is red, the page corner stays white.
  const PelTest::RenderedPage page = PelTest::render_page(out);
  ASSERT_EQ(page.width, 612);
  // The page renders 612 pixels wide, one per point, and the later rectangle is painted over the
  // red one.
  EXPECT_EQ(page.at(150, 125), (std::array<uint8_t, 3>{255, 0, 128}));
  EXPECT_EQ(page.at(400, 400), (std::array<uint8_t, 3>{255, 255, 255}));
}

// The page restores a state it never saved, then scales and saves again: the shared save stream
// makes one more save, a closing stream before the restore ends what is left open, and a
// rectangle whose values are not finite is left out.
TEST(RectInsertion, RectanglesStartFromTheInitialState) {
  PelTest::PdfWriter writer = one_page(" /Contents 4 0 R");
  writer.set_stream(4, "", "Q 5 0 0 5 0 0 cm q BT");
  auto document = open(writer.build());
  ASSERT_TRUE(document);
  RectInsertRequest request;
  const float inf = std::numeric_limits<float>::infinity();
  request[0] = {rect(100, 100, inf, 150, {0, 0, 0}), rect(100, 100, 200, 150, {255, 0, 0})};
  const std::string out = as_text(insert_rects_to_pages(*document, request, {}));
  // Two saves: the one every page gets plus one for the leading Q, giving newline, q, newline, q,
  // newline, five bytes.
  EXPECT_NE(out.find("6 0 obj\n<< /Length 5 >>\nstream\n\nq\nq\n\nendstream\nendobj\n"),
            std::string::npos);
  // Object 9 comes after the rectangle stream 8 and ends the open BT with ET and the open q with
  // Q, six bytes; in /Contents it sits between the page's stream and the restore.
  EXPECT_NE(out.find("9 0 obj\n<< /Length 6 >>\nstream\n\nET\nQ\n\nendstream"), std::string::npos)
      << out;
  EXPECT_NE(out.find("8 0 obj\n<< /Length 57 >>\nstream\n1.000 0.000 0.000 rg\n100.000 642.000 100.000 50.000 re\nf\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("/Contents [6 0 R 4 0 R 9 0 R 7 0 R 8 0 R]"), std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(out));
  const PelTest::RenderedPage page = PelTest::render_page(out);
  // The page's 5x scale is restored before the rectangle is drawn, so x 150 falls inside it and x
  // 210 just past its right edge at 200.
  EXPECT_EQ(page.at(150, 125), (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(page.at(210, 125), (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST(RectInsertion, ContentsArrayObjectAndMissingContents) {
  auto array_document = open(one_page(" /Contents 5 0 R").build());
  RectInsertRequest request;
  request[0] = {rect(0, 0, 10, 10, {0, 0, 0})};
  const std::string out = as_text(insert_rects_to_pages(*array_document, request, {}));
  // The array object may be shared: the page gets an array of its own and object 5 stays.
  EXPECT_EQ(out.find("5 0 obj\n", array_document->bytes().size()), std::string::npos);
  // The array's one entry, stream 4, is spliced in between the save and the restore, so the page
  // no longer names object 5.
  EXPECT_NE(out.find("/Contents [6 0 R 4 0 R 7 0 R 8 0 R]"), std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(out));

  auto bare_document = open(one_page("").build());
  const std::string bare = as_text(insert_rects_to_pages(*bare_document, request, {}));
  // A page without /Contents has nothing to bracket, so it gets the rectangle stream alone, still
  // numbered 8.
  EXPECT_NE(bare.find("/Resources << >> /Contents 8 0 R >>"), std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(bare));
}

TEST(RectInsertion, EmptyRequestsAndPagesOutsideTheDocument) {
  auto document = open(one_page(" /Contents 4 0 R").build());
  const std::string original(document->bytes());
  for (const RectInsertRequest& request :
       {RectInsertRequest{}, RectInsertRequest{{0, {}}},
        RectInsertRequest{{7, {rect(0, 0, 1, 1, {0, 0, 0})}}},
        RectInsertRequest{{-1, {rect(0, 0, 1, 1, {0, 0, 0})}}}}) {
    const std::string out = as_text(insert_rects_to_pages(*document, request, {}));
    ASSERT_GT(out.size(), original.size());
    EXPECT_EQ(out.compare(0, original.size(), original), 0);
    // None of these requests draws anything, yet the update still holds the save and restore
    // streams 6 and 7, only no stream 8.
    EXPECT_NE(out.find("7 0 obj\n<< /Length 3 >>"), std::string::npos);
    EXPECT_EQ(out.find("8 0 obj"), std::string::npos);
    EXPECT_TRUE(PelTest::qpdf_check(out));
  }
}

TEST(RectInsertion, PagesSharingAContentsArrayKeepTheirOwnStreams) {
  PelTest::PdfWriter writer = one_page(" /Contents 5 0 R");
  // Both pages name the shared array 5; page object 6 lifts the highest number to 6, so the save
  // is 7, the restore 8 and the rectangle streams 9 and 10.
  writer.set(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>");
  writer.set(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 5 0 R >>");
  auto document = open(writer.build());
  RectInsertRequest request;
  request[0] = {rect(0, 0, 10, 10, {0, 0, 0})};
  request[1] = {rect(0, 0, 10, 10, {0, 0, 0})};
  const std::string out = as_text(insert_rects_to_pages(*document, request, {}));
  // Each page gets an array of its own; the shared object 5 stays as it is.
  EXPECT_NE(out.find("/Contents [7 0 R 4 0 R 8 0 R 9 0 R]"), std::string::npos);
  EXPECT_NE(out.find("/Contents [7 0 R 4 0 R 8 0 R 10 0 R]"), std::string::npos);
  EXPECT_EQ(out.find("5 0 obj\n", document->bytes().size()), std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(out));
}

TEST(RectInsertion, TwoPagesInPageOrder) {
  auto document = open(PelTest::make_text_document(3).build());
  const int32_t m = document->max_object_number();
  RectInsertRequest request;
  // Page 2 is requested first, yet m+1 and m+2 are the save and restore, m+3 goes to page 0 and
  // m+4 to page 2.
  request[2] = {rect(0, 0, 10, 10, {0, 0, 0})};
  request[0] = {rect(0, 0, 10, 10, {0, 0, 0})};
  const std::string out = as_text(insert_rects_to_pages(*document, request, {}));
  const std::string first = std::to_string(m + 3) + " 0 R]";
  const std::string second = std::to_string(m + 4) + " 0 R]";
  const size_t page0 = out.find(std::to_string(document->page_objects[0]) + " 0 obj", document->bytes().size());
  const size_t page2 = out.find(std::to_string(document->page_objects[2]) + " 0 obj", document->bytes().size());
  ASSERT_NE(page0, std::string::npos);
  ASSERT_NE(page2, std::string::npos);
  EXPECT_EQ(out.find(first, page0), out.find(first, document->bytes().size()));
  EXPECT_NE(out.find(second, page2), std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(out));
}

// Many pages, each restoring a different number of states it never saved: every page's closing
// stream ends what its own content left, and the shared save stream covers the page that needs
// most.
TEST(RectInsertion, EachPageOfManyKeepsItsOwnBalance) {
  constexpr int32_t kPages = 40;
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page k is object 3 + k, drawn by stream 100 + k, which starts with k % 5 unmatched restores,
  // from 0 to 4.
  for (int32_t k = 0; k < kPages; ++k) {
    kids += std::to_string(3 + k) + " 0 R ";
    writer.set(3 + k, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> "
                      "/Contents " + std::to_string(100 + k) + " 0 R >>");
    std::string content;
    for (int32_t q = 0; q < k % 5; ++q) content += "Q ";
    writer.set_stream(100 + k, "", content + "0 0 1 rg 0 0 10 10 re f");
  }
  writer.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  writer.root = 1;
  auto document = open(writer.build());
  ASSERT_TRUE(document);
  RectInsertRequest request;
  for (int32_t k = 0; k < kPages; ++k) request[k] = {rect(0, 0, 10, 10, {0, 0, 0})};
  const std::string out = as_text(insert_rects_to_pages(*document, request, {}));
  // The highest object is 139, so 140 is the save stream: one q for every page plus four for the
  // pages with most restores, five in all, 11 bytes with the leading newline.
  const int32_t first = 100 + kPages;
  EXPECT_NE(out.find(std::to_string(first) + " 0 obj\n<< /Length 11 >>\nstream\n\nq\nq\nq\nq\nq\n"),
            std::string::npos);
  for (int32_t k = 0; k < kPages; ++k) {
    std::string restores;
    // Page k's closing stream must end what is left open, 4 - k % 5 restores; pages with k % 5
    // equal to 4 need none.
    for (int32_t q = k % 5; q < 4; ++q) restores += "Q\n";
    const size_t page = out.find(std::to_string(3 + k) + " 0 obj\n", document->bytes().size());
    ASSERT_NE(page, std::string::npos) << "page " << k;
    const std::string tail = " " + std::to_string(first + 1) + " 0 R " +
                             std::to_string(first + 2 + k) + " 0 R]";
    const size_t restore = out.find(tail, page);
    ASSERT_NE(restore, std::string::npos) << "page " << k;
    // Walk back from the restore reference to the number before it, the stream placed just ahead
    // of the restore.
    const size_t before = out.rfind(' ', out.rfind(" 0 R", restore - 1) - 1) + 1;
    const int32_t previous = std::stoi(out.substr(before));
    if (restores.empty()) {
      EXPECT_EQ(previous, 100 + k) << "page " << k;
      continue;
    }
    const size_t object = out.find("\n" + std::to_string(previous) + " 0 obj\n", document->bytes().size());
    ASSERT_NE(object, std::string::npos) << "page " << k;
    const size_t data = out.find("stream\n", object) + 7;
    // The closing stream's data starts with a newline and then the expected restores.
    EXPECT_EQ(out.substr(data, restores.size() + 1), "\n" + restores) << "page " << k;
  }
  EXPECT_TRUE(PelTest::qpdf_check(out));
}

TEST(RectInsertion, NoObjectNumberLeftIsAnError) {
  auto document = open(PelTest::make_text_document(2).build());
  RectInsertRequest request;
  request[0] = {rect(0, 0, 10, 10, {0, 0, 0})};
  request[1] = {rect(0, 0, 10, 10, {0, 0, 0})};
  // Four numbers are needed (save, restore, two contents); three are left.
  document->highest_listed_object = 2147483643;
  EXPECT_THROW(insert_rects_to_pages(*document, request, {}), std::overflow_error);
  document->highest_listed_object = 2147483642;
  const std::string out = as_text(insert_rects_to_pages(*document, request, {}));
  // /Size is one above the highest number and must fit in int32, so 2147483646 is the last usable
  // number: from 2147483642 the four numbers 2147483643 to 2147483646 are listed as one xref
  // subsection.
  EXPECT_NE(out.find("\n2147483643 4\n"), std::string::npos);
  EXPECT_NE(out.find("/Size 2147483647 "), std::string::npos);
}

}  // namespace
}  // namespace PelExtract
