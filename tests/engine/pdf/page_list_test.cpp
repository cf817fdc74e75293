#include "pdf/page_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;

TEST(PageList, ThreeLevelTreeInDepthFirstOrder) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] >>");
  w.set(3, "<< /Type /Pages /Kids [5 0 R 6 0 R] >>");
  w.set(4, "<< /Type /Pages /Kids 7 0 R >>");  // /Kids given as a reference to an array object
  w.set(7, "[8 0 R 10 0 R]");
  for (const int page : {5, 6, 8, 9, 10}) w.set(page, "<< /Type /Page /Parent 2 0 R >>");
  w.root = 1;
  EXPECT_EQ(PelTest::open_written(w)->page_objects, (std::vector<int32_t>{5, 6, 8, 10, 9}));
}

TEST(PageList, PageTests) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 2 0 R 9 0 R 10 0 R 11 0 R] >>");
  // Nested /Type values before the page's own.
  w.set(3, "<< /Resources << /Font << /F1 << /Type /Font >> >> >> /Type /Page >>");
  w.set(4, "<< /Group << /Type /Group /S /Transparency >> /Type /Page >>");
  // A kid without /Type and without kids of its own is a page, as other readers take it.
  w.set(5, "<< /Parent 2 0 R /MediaBox [0 0 1 1] >>");
  // A page with /Kids is still a page, its kids ignored.
  w.set(6, "<< /Type /Page /Kids [8 0 R] >>");
  w.set(8, "<< /Type /Page >>");
  // A node typed /Pages that names itself.
  w.set(7, "<< /Type /Pages /Kids [7 0 R] >>");
  // An untyped node with kids is a node; a stream in /Kids is no page.
  w.set(9, "<< /Kids [12 0 R] >>");
  w.set(12, "<< /Contents 13 0 R >>");
  w.set_stream(10, "", "BT /F1 9 Tf (x) Tj ET");
  w.set(11, "<< /Type /Pages /Kids [] >>");
  w.root = 1;
  const auto doc = PelTest::open_written(w);
  EXPECT_EQ(doc->page_objects, (std::vector<int32_t>{3, 4, 5, 6, 12}));
  EXPECT_TRUE(doc->fallback_pages.empty());
}

// A kid without /Type is a page only with a page's entries: a font or a junk dictionary listed in
// /Kids is none. A page listed twice counts twice, as pdfium, poppler and qpdf count it.
TEST(PageList, KidsThatAreNoPagesAndPagesListedTwice) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 3 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /Count 6 >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R >>");
  w.set(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.set(5, "<< /Foo 1 >>");
  w.set(6, "<< /Parent 2 0 R >>");
  w.set(7, "<< /Resources << >> >>");
  w.set(8, "<< /Parent 6 0 R >>");  // not the node that lists it
  w.set(9, "<< /Type /Pages /Kids [3 0 R 10 0 R] >>");
  w.set(10, "<< /Type /Page /Parent 9 0 R >>");
  w.root = 1;
  EXPECT_EQ(PelTest::open_written(w)->page_objects, (std::vector<int32_t>{3, 3, 6, 7, 3, 10}));
}

TEST(PageList, DeepTreesAndCycles) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  const int depth = 20000;
  for (int k = 0; k < depth; ++k) {
    w.set(2 + k, "<< /Type /Pages /Kids [" + std::to_string(3 + k) + " 0 R 2 0 R] >>");
  }
  w.set(2 + depth, "<< /Type /Page >>");
  w.root = 1;
  EXPECT_EQ(PelTest::open_written(w)->page_objects, (std::vector<int32_t>{2 + depth}));
}

TEST(PageList, FallbackContentStreams) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog >>");
  w.set_stream(2, "", "q 1 0 0 1 0 0 cm Q");
  w.set_stream(3, "", "BT /F1 9 Tf (x) Tj ET", true);
  w.set_stream(4, "", std::string(5000, ' ') + "BT /F1 9 Tf (x) Tj ET");
  w.set_stream(5, "", "BT (x) Tj ET");
  w.root = 1;
  const auto doc = PelTest::open_written(w);
  EXPECT_TRUE(doc->page_objects.empty());
  EXPECT_EQ(doc->fallback_pages, (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(doc->page_count(), 2u);

  // With a page tree, content streams are not pages.
  PelTest::PdfWriter tree = PelTest::make_text_document(2);
  EXPECT_TRUE(PelTest::open_written(tree)->fallback_pages.empty());
}

TEST(PageList, LooksLikeTextContent) {
  EXPECT_TRUE(looks_like_text_content(PelTest::to_bytes("BT 1 0 0 1 0 0 Tm ET")));
  EXPECT_FALSE(looks_like_text_content(PelTest::to_bytes("BT ET")));
  EXPECT_FALSE(looks_like_text_content({}));
  EXPECT_TRUE(looks_like_text_content(PelTest::to_bytes("xBTyETzTd")));
}

TEST(PageList, CountPrefersTheTree) {
  PelPdfDocument doc;
  doc.fallback_pages = {7, 8};
  EXPECT_EQ(doc.page_count(), 2u);
  doc.page_objects = {3};
  EXPECT_EQ(doc.page_count(), 1u);
}

// Page dictionaries read where they stand and those read whole (strings, comments, streams,
// spellings that need the general reading) list alike; /Count, wrong either way, decides nothing.
TEST(PageList, EveryWayAPageIsWrittenAndCountsThatAreWrong) {
  struct Kid {
    const char* name;
    const char* body;  // nullptr: a stream typed /Page
    bool page;
  };
  const Kid kids[] = {
      {"plain", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", true},
      {"no spaces", "<</Type/Page/Parent 2 0 R>>", true},
      {"string", "<< /Type /Page /Parent 2 0 R /T (a title) >>", true},
      {"comment", "<< /Type % the kind\n/Page /Parent 2 0 R >>", true},
      {"escaped key", "<< /Ty#70e /Page >>", true},
      {"word obj in a name", "<< /Type /Page /Xobj 1 >>", true},
      {"text after the dictionary", "<< /Type /Page >> 0", true},
      {"stream", nullptr, true},
      {"untyped with a string", "<< /Parent 2 0 R /T (x) >>", true},
      {"untyped, plain", "<< /Parent 2 0 R >>", true},
      {"font with a string", "<< /Type /Font /BaseFont /Helvetica /T (x) >>", false},
      {"typed /Pages with a string and no kids", "<< /Type /Pages /T (x) >>", false},
  };
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string refs;
  std::vector<int32_t> expected;
  int number = 10;
  for (const Kid& kid : kids) {
    if (kid.body) {
      w.set(number, kid.body);
    } else {
      w.set_stream(number, "/Type /Page /Parent 2 0 R", "BT ET");
    }
    refs += std::to_string(number) + " 0 R ";
    if (kid.page) expected.push_back(number);
    ++number;
  }
  // An inner node that needs the general reading, under a /Count far too small.
  w.set(3, "<< /Type /Pages /T (inner) /Kids [4 0 R 5 0 R] /Count 1 >>");
  w.set(4, "<< /Type /Page /Parent 3 0 R >>");
  w.set(5, "<< /Type /Page /Parent 3 0 R /T (x) >>");
  expected.insert(expected.end(), {4, 5});
  w.set(2, "<< /Type /Pages /Kids [" + refs + "3 0 R] /Count 400 >>");
  w.root = 1;
  for (const bool packed : {false, true}) {
    PelTest::PdfWriteOptions options;
    if (packed) {
      options.xref = PelTest::XrefKind::Stream;
      options.object_streams = true;
    }
    const auto doc = PelTest::open_pdf(w.build(options));
    EXPECT_EQ(doc->page_objects, expected) << (packed ? "in object streams" : "stored directly");
  }
}

// An offset that leads to another object's header reads no page where it stands: the repair of
// the offsets finds the page where its header is.
TEST(PageList, PageBehindAnOffsetToAnotherObject) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R >>");
  w.set(4, "<< /Type /Page /Parent 2 0 R >>");
  w.root = 1;
  std::string pdf = w.build();
  // Object 4's entry names object 3's offset.
  const std::string wrong = std::string(10 - std::to_string(w.offsets[3]).size(), '0') +
                            std::to_string(w.offsets[3]) + " 00000 n";
  const std::string right = std::string(10 - std::to_string(w.offsets[4]).size(), '0') +
                            std::to_string(w.offsets[4]) + " 00000 n";
  pdf.replace(pdf.find(right), right.size(), wrong);
  EXPECT_EQ(PelTest::open_pdf(pdf)->page_objects, (std::vector<int32_t>{3, 4}));
}
