/*
 * Checks references_of_key and array_value_of_key against a PdfWriter document, where a key's
 * value may be a direct array or a reference that must be resolved to an array object.
 */
#include "pdf/indirect_lookups.h"

#include <gtest/gtest.h>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;

TEST(IndirectLookups, ReferencesAndArrays) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog >>");
  w.set(7, "[4 0 R 5 0 R]");
  w.set_stream(9, "", "BT ET");
  w.set(12, "[250 500]");
  w.set(13, "<< /NoArray 1 >>");
  w.root = 1;
  const auto doc = PelPdfDocument::open_from_bytes(PelTest::to_bytes(w.build()));
  using V = std::vector<int32_t>;
  // A direct array lists its references, and a reference to array object 7 gives that array's
  // elements; a reference to stream 9 is kept as itself, and /Kids1 is not /Kids.
  EXPECT_EQ(references_of_key(*doc, "<< /Kids [4 0 R 5 0 R] >>", "/Kids"), (V{4, 5}));
  EXPECT_EQ(references_of_key(*doc, "<< /Kids 7 0 R >>", "/Kids"), (V{4, 5}));
  EXPECT_EQ(references_of_key(*doc, "<< /Contents 9 0 R >>", "/Contents"), (V{9}));
  EXPECT_EQ(references_of_key(*doc, "<< /Other 9 0 R >>", "/Contents"), V{});
  EXPECT_EQ(references_of_key(*doc, "<< /Kids1 [4 0 R] >>", "/Kids"), V{});

  std::string out;
  // The array text is copied into out, directly or through reference 12; a dictionary object or a
  // plain number gives false.
  EXPECT_TRUE(array_value_of_key(*doc, "<< /Widths [250 500] >>", "/Widths", out));
  EXPECT_EQ(out, "[250 500]");
  out.clear();
  EXPECT_TRUE(array_value_of_key(*doc, "<< /Widths 12 0 R >>", "/Widths", out));
  EXPECT_EQ(out, "[250 500]");
  EXPECT_FALSE(array_value_of_key(*doc, "<< /Widths 13 0 R >>", "/Widths", out));
  EXPECT_FALSE(array_value_of_key(*doc, "<< /Widths 5 >>", "/Widths", out));
}

// A referenced dictionary or stream is no array, whatever arrays its keys hold: a content stream
// whose /DecodeParms array names a dictionary is the page's content, not that dictionary.
TEST(IndirectLookups, OnlyAnArrayObjectListsReferences) {
  // Streams 4 and 6 keep /DecodeParms arrays in their dictionaries, 7 is a dictionary holding
  // arrays, and 9 is an array preceded by whitespace and a comment, which must still count as an
  // array.
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog >>");
  w.set_stream(4, "/DecodeParms [5 0 R] /Filter [/FlateDecode]", "x");
  w.set_stream(6, "/Filter /FlateDecode /DecodeParms [5 0 R]", "x");
  w.set(5, "<< /Predictor 1 >>");
  w.set(7, "<< /Kids [8 0 R] /Widths [1 2] >>");
  w.set(9, "  % an array object after a comment\n [8 0 R]");
  w.root = 1;
  const auto doc = PelPdfDocument::open_from_bytes(PelTest::to_bytes(w.build()));
  using V = std::vector<int32_t>;
  EXPECT_EQ(references_of_key(*doc, "<< /Contents 4 0 R >>", "/Contents"), V{4});
  EXPECT_EQ(references_of_key(*doc, "<< /Contents 6 0 R >>", "/Contents"), V{6});
  EXPECT_EQ(references_of_key(*doc, "<< /Kids 7 0 R >>", "/Kids"), V{7});
  EXPECT_EQ(references_of_key(*doc, "<< /Kids 9 0 R >>", "/Kids"), V{8});
  std::string out;
  EXPECT_FALSE(array_value_of_key(*doc, "<< /Widths 7 0 R >>", "/Widths", out));
  EXPECT_FALSE(array_value_of_key(*doc, "<< /Widths 4 0 R >>", "/Widths", out));
}
