/*
 * Tests how PelPdfDocument finds its catalog: discover_catalog scans the raw bytes for /Root, and
 * open_from_bytes finds it through a cross-reference stream trailer.
 */
#include "pdf/document.h"

#include <gtest/gtest.h>

#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;

namespace {

// Fills the document's buffer directly, without opening it, so only discover_catalog runs; data
// must point into buffer.
int32_t discovered_root(const std::string& text) {
  PelPdfDocument doc;
  doc.buffer = PelTest::to_bytes(text);
  doc.data = doc.buffer.data();
  doc.data_size = doc.buffer.size();
  doc.discover_catalog();
  return doc.root_object;
}

}  // namespace

TEST(Document, CatalogDiscovery) {
  // The /Root in the last trailer wins over an earlier one in an object.
  EXPECT_EQ(discovered_root("1 0 obj << /Root 9 0 R >> trailer << /Root 4 0 R >> %%EOF"), 4);
  // The last "trailer" lacks /Root: the first "/Root" of the file decides.
  EXPECT_EQ(discovered_root("x << /Root 5 0 R >> trailer << /Root 4 0 R >> trailer << >>"), 5);
  // "/RootX" is another key.
  EXPECT_EQ(discovered_root("<< /RootX 3 0 R /Root 6 0 R >>"), 6);
  // Object 0 and an empty file both give -1.
  EXPECT_EQ(discovered_root("<< /Root 0 0 R >>"), -1);
  EXPECT_EQ(discovered_root(""), -1);
}

TEST(Document, CatalogFromAStreamTrailer) {
  PelTest::PdfWriteOptions options;
  options.xref = PelTest::XrefKind::Stream;
  const auto doc = PelPdfDocument::open_from_bytes(
      PelTest::to_bytes(PelTest::make_text_document(1).build(options)));
  EXPECT_EQ(doc->root_object, 1);
  EXPECT_EQ(doc->page_count(), 1u);
}
