/*
 * Tests building a page tree for documents whose catalog lacks a usable one. For loose content
 * streams, plan_fallback_page_tree reserves a /Pages node and then one number per page, counting
 * up from a given first number. fallback_page_object then makes each page dictionary, and
 * add_fallback_page_tree writes the catalog, the node and the pages into an object map. For pages
 * found under a tree that the catalog does not name, recovered_page_object and
 * add_recovered_page_tree copy the inherited attributes into each page. They also point the
 * catalog at a new node.
 */
#include "pdf/fallback_page_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;

namespace {

// A catalog without a page tree and two text streams that stand in for pages.
std::string fallback_document() {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Version /1.7 >>");
  writer.set_stream(2, "", "BT /F1 12 Tf 72 700 Td (One) Tj ET");
  writer.set_stream(3, "", "BT /F1 12 Tf 72 700 Td (Two) Tj ET");
  writer.root = 1;
  return writer.build();
}

}  // namespace

TEST(FallbackPageTree, EveryFallbackPageGetsADictionaryInTheTree) {
  const auto document = PelTest::open_pdf(fallback_document());
  ASSERT_TRUE(document->page_objects.empty());
  ASSERT_EQ(document->fallback_pages.size(), 2u);
  // The count is the /Pages node plus one object per fallback page: 1 + 2 = 3.
  ASSERT_EQ(fallback_tree_object_count(*document), 3);
  // Numbering starts at the number given: the node takes 10, and the pages take 11 and 12 in
  // stream order.
  const PelFallbackPageTree tree = plan_fallback_page_tree(*document, 10);
  EXPECT_EQ(tree.pages_node, 10);
  EXPECT_EQ(tree.page_objects, (std::vector<int32_t>{11, 12}));
  // Index 1 is the second stream, object 3; its page gets the given box and an empty resource
  // dictionary.
  const PelPdfObject page = fallback_page_object(*document, tree, 1, {0, 0, 595, 842});
  EXPECT_EQ(page.number, 12);
  EXPECT_EQ(page.dict_text,
            "<< /Type /Page /Parent 10 0 R /MediaBox [0 0 595 842] /Resources << >> "
            "/Contents 3 0 R >>");

  // Object 11 is already in the map, so adding the tree must leave that entry as it is.
  std::map<int32_t, std::string> objects{{11, "11 0 obj\n<< /Type /Page /Contents 9 0 R >>\nendobj\n"}};
  ASSERT_TRUE(add_fallback_page_tree(*document, tree,
                                     {fallback_page_object(*document, tree, 0, {0, 0, 1, 1}), page},
                                     objects));
  // /Pages is appended after the catalog's own entries.
  EXPECT_EQ(objects[1], "1 0 obj\n<< /Type /Catalog /Version /1.7 /Pages 10 0 R >>\nendobj\n");
  EXPECT_EQ(objects[10], "10 0 obj\n<< /Type /Pages /Kids [11 0 R 12 0 R] /Count 2 >>\nendobj\n");
  // A page the writer wrote keeps what it wrote.
  EXPECT_EQ(objects[11], "11 0 obj\n<< /Type /Page /Contents 9 0 R >>\nendobj\n");
  EXPECT_EQ(objects[12], "12 0 obj\n" + page.dict_text + "\nendobj\n");

  // Saved as an incremental update, the map yields a document whose tree lists pages 11 and 12.
  const auto written = PelTest::open_pdf(PelTest::text_of(
      document->save_objects_incremental_to_bytes(objects, {})));
  EXPECT_EQ(written->page_objects, (std::vector<int32_t>{11, 12}));
}

TEST(FallbackPageTree, DocumentsWithAPageTreeNeedNone) {
  const auto document = PelTest::open_pdf(PelTest::make_text_document(1).build());
  // A document with a real tree needs no extra objects, and adding its plan leaves the map empty.
  EXPECT_EQ(fallback_tree_object_count(*document), 0);
  std::map<int32_t, std::string> objects;
  EXPECT_TRUE(add_fallback_page_tree(*document, plan_fallback_page_tree(*document, 9), {}, objects));
  EXPECT_TRUE(objects.empty());
}

namespace {

// A tree the catalog does not name: its node passes a box, a rotation and resources down to two
// pages that name none of their own; /Kids lists them in the reverse order of their numbers.
std::string unreached_tree_document() {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 99 0 R >>");
  writer.set(2, "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 200] "
                "/Rotate 90 /Resources << /Font << /F1 3 0 R >> >> >>");
  writer.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  writer.set(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  writer.set(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Rotate 0 >>");
  writer.set_stream(6, "", "BT /F1 12 Tf 20 100 Td (Shared) Tj ET");
  writer.root = 1;
  return writer.build();
}

}  // namespace

TEST(FallbackPageTree, RecoveredPagesKeepWhatTheirTreePassedDown) {
  const auto document = PelTest::open_pdf(unreached_tree_document());
  // The catalog's /Pages 99 names no object, so the pages under node 2 are found another way and
  // pages_recovered is set.
  ASSERT_TRUE(document->pages_recovered);
  // In the order of their tree, both drawn by the one stream.
  EXPECT_EQ(document->page_objects, (std::vector<int32_t>{5, 4}));
  // Only the new /Pages node is needed, because the recovered pages keep their own numbers.
  ASSERT_EQ(fallback_tree_object_count(*document), 1);
  const PelFallbackPageTree tree = plan_fallback_page_tree(*document, 10);
  EXPECT_EQ(tree.page_objects, (std::vector<int32_t>{5, 4}));
  // Index 1 is object 4, which names no attributes, so its resources, box and rotation all come
  // from node 2 and follow its own keys, and /Parent now points at 10.
  EXPECT_EQ(recovered_page_object(*document, tree, 1).dict_text,
            "<< /Type /Page /Parent 10 0 R /Contents 6 0 R /Resources << /Font << /F1 3 0 R >> "
            ">> /MediaBox [0 0 300 200] /Rotate 90 >>");
  // A page's own attribute stays its own.
  EXPECT_EQ(recovered_page_object(*document, tree, 0).dict_text,
            "<< /Type /Page /Parent 10 0 R /Contents 6 0 R /Rotate 0 /Resources << /Font << /F1 3 "
            "0 R >> >> /MediaBox [0 0 300 200] >>");

  // The map already holds a value for page 4, and that value is the one rewritten: its /Contents 7
  // 0 R stays, /Parent is redirected and the inherited keys are added.
  std::map<int32_t, std::string> values{{4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>"}};
  ASSERT_TRUE(add_recovered_page_tree(*document, 10, values));
  EXPECT_EQ(values[1], "<< /Type /Catalog /Pages 10 0 R >>");
  // The new node holds only /Kids and /Count, because the inherited keys were moved into the
  // pages.
  EXPECT_EQ(values[10], "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 >>");
  EXPECT_EQ(values[4], "<< /Type /Page /Parent 10 0 R /Contents 7 0 R /Resources << /Font << /F1 "
                       "3 0 R >> >> /MediaBox [0 0 300 200] /Rotate 90 >>");
}
