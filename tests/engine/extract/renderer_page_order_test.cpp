#include "extract/renderer_page_order.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;

namespace {

// Catalog 1, root 2 with /Kids `kids`, pages 3 and 4, then `extra` from 5 on.
std::shared_ptr<PelPdfDocument> document_with_kids(const std::string& kids,
                                                   const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>",
                                      "<< /Type /Page /Parent 2 0 R >>",
                                      "<< /Type /Page /Parent 2 0 R >>"};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return PelPdfDocument::open_from_bytes(PelTest::to_bytes(PelTest::write_pdf(objects)));
}

PelRendererPages order(const std::string& kids, const std::vector<std::string>& extra = {}) {
  return renderer_page_order(*document_with_kids(kids, extra));
}

std::vector<int32_t> match(const std::string& kids, const std::vector<std::string>& extra = {}) {
  return match_renderer_pages(*document_with_kids(kids, extra)).renderer_index;
}

}  // namespace

// pdfium's numbering, shown on the shapes where it differs from the reads' page list.
TEST(RendererPageOrder, KidsAreNumberedAsPdfiumWalksThem) {
  struct Case {
    std::string kids;
    std::vector<std::string> extra;
    std::vector<int32_t> objects;
    bool foreign_leaf = false;
    bool cut_short = false;
  };
  const Case cases[] = {
      {"3 0 R 4 0 R", {}, {3, 4}},
      // A kid that names nothing, or is no dictionary, still takes an index.
      {"3 0 R 9 0 R 4 0 R", {}, {3, 0, 4}},
      {"3 0 R 42 4 0 R", {}, {3, 0, 4}},
      // A dictionary written in /Kids is a page pdfium names by a number of its own.
      {"<< /Type /Page >> 4 0 R", {}, {0, 4}},
      // Nodes are walked where they stand, as often as listed; a node listing itself is skipped.
      {"5 0 R 4 0 R 5 0 R", {"<< /Type /Pages /Kids [3 0 R 5 0 R] >>"}, {3, 4, 3}},
      // A /Page with /Kids is a node; a leaf of any other type a page (which stops edits).
      {"5 0 R", {"<< /Type /Page /Kids [4 0 R 3 0 R] >>"}, {4, 3}},
      {"3 0 R 5 0 R", {"<< /Type /Font /Subtype /Type1 >>"}, {3, 5}, true},
      {"3 0 R 5 0 R", {"<< /MediaBox [0 0 1 1] >>"}, {3, 5}},
      {"3 0 R 5 0 R", {PelTest::stream_object("/Type /Page", "")}, {3, 5}},
      // A cycle goes round until pdfium's depth bound: the walk stops there.
      {"3 0 R 5 0 R", {"<< /Type /Pages /Kids [6 0 R] >>", "<< /Type /Pages /Kids [5 0 R] >>"},
       {3}, false, true},
  };
  for (const Case& c : cases) {
    const PelRendererPages pages = order(c.kids, c.extra);
    EXPECT_EQ(pages.objects, c.objects) << c.kids;
    EXPECT_EQ(pages.foreign_leaf, c.foreign_leaf) << c.kids;
    EXPECT_EQ(pages.cut_short, c.cut_short) << c.kids;
  }
}

// Each page of the reads is found where pdfium holds it, its n-th listing at pdfium's n-th.
TEST(RendererPageOrder, PagesOfTheReadsAreMatchedToPdfiumsIndices) {
  EXPECT_EQ(match("3 0 R 4 0 R"), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(match("3 0 R 9 0 R 4 0 R"), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(match("3 0 R 4 0 R 3 0 R"), (std::vector<int32_t>{0, 1, 2}));
  // The reads take the node typed /Page for the page; pdfium holds it nowhere.
  EXPECT_EQ(match("5 0 R", {"<< /Type /Page /Kids [4 0 R] >>"}), (std::vector<int32_t>{-1}));
}

// A page tree the reads cannot load (pdfium may: an object they cannot decrypt, say) leaves the
// pages in the order the reads recovered them.
TEST(RendererPageOrder, TreeTheReadsCannotLoadKeepsTheirOrder) {
  const auto document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(PelTest::write_pdf(
      {"<< /Type /Catalog /Pages 9 0 R >>", "<< /Type /Page >>", "<< /Type /Page >>"})));
  EXPECT_TRUE(renderer_page_order(*document).unread);
  const std::vector<int32_t> index = match_renderer_pages(*document).renderer_index;
  for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(index[i], static_cast<int32_t>(i));
}
