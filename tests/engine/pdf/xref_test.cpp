#include "pdf/xref.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;
using PelTest::PdfWriteOptions;
using PelTest::XrefKind;

namespace {

// Only the cross-reference data, without opening the rest.
std::shared_ptr<PelPdfDocument> xref_only(const std::string& pdf) {
  auto doc = std::make_shared<PelPdfDocument>();
  doc->buffer = PelTest::to_bytes(pdf);
  doc->data = doc->buffer.data();
  doc->data_size = doc->buffer.size();
  doc->load_xref();
  return doc;
}

std::string entry(size_t offset, char type) {
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 %c \n", offset, type);
  return line;
}

}  // namespace

TEST(Xref, ParseXrefEntry) {
  uint64_t offset = 0;
  int32_t generation = 0;
  char type = 0;
  EXPECT_TRUE(parse_xref_entry("0000000017 00000 n", &offset, &generation, &type));
  EXPECT_EQ(offset, 17u);
  EXPECT_EQ(type, 'n');
  EXPECT_TRUE(parse_xref_entry("0000000000 65535 f ", &offset, &generation, &type));
  EXPECT_EQ(generation, 65535);
  // Offsets past 4 GiB are read whole.
  EXPECT_TRUE(parse_xref_entry("4294967313 00000 n", &offset, &generation, &type));
  EXPECT_EQ(offset, 4294967313ull);
  for (const char* bad : {"17 0 x", "-1 0 n", "17 -1 n", "17", "abc"}) {
    offset = 99;
    EXPECT_FALSE(parse_xref_entry(bad, &offset, &generation, &type)) << bad;
    EXPECT_EQ(offset, 99u) << bad;
  }
}

TEST(Xref, ClassicSectionEntries) {
  std::string pdf = "%PDF-1.4\n";
  const size_t obj2 = pdf.size();
  pdf += "2 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t xref = pdf.size();
  pdf += "xref\n0 3\n" + entry(0, 'f') + entry(0, 'f') + entry(obj2, 'n') + "trailer\n<< /Size 3 /Root 2 0 R >>\n";
  pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const auto doc = xref_only(pdf);
  ASSERT_EQ(doc->xref_offsets.size(), 1u);
  EXPECT_EQ(doc->xref_offsets.at(2), obj2);
  EXPECT_EQ(doc->root_object, 2);
}

TEST(Xref, StartxrefChoice) {
  const std::string base = PelTest::make_text_document(2).build();
  // A final "startxref" without a number: the one before it is used.
  EXPECT_EQ(PelTest::open_pdf(base + "startxref\n%%EOF\n")->page_count(), 2u);
  // A readable last "startxref" pointing at garbage is used anyway; nothing earlier is tried,
  // so the recovery scan finds the objects.
  PdfWriteOptions packed;
  packed.xref = XrefKind::Stream;
  packed.object_streams = true;
  const std::string stream_pdf = PelTest::make_text_document(2).build(packed);
  const auto doc = PelTest::open_pdf(stream_pdf + "startxref\n12\n%%EOF\n");
  EXPECT_FALSE(doc->xref_offsets.empty());
  EXPECT_TRUE(doc->compressed_objects.empty());
  EXPECT_TRUE(doc->page_objects.empty());
  EXPECT_EQ(doc->fallback_pages.size(), 2u);
}

TEST(Xref, CountBeyondEntryLinesLosesTheTrailer) {
  std::string pdf = "%PDF-1.4\n";
  const size_t obj1 = pdf.size();
  pdf += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t xref = pdf.size();
  pdf += "xref\n0 5\n" + entry(0, 'f') + entry(obj1, 'n') + "trailer\n<< /Root 1 0 R >>\n";
  pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const auto doc = xref_only(pdf);
  EXPECT_EQ(doc->xref_offsets.size(), 1u);
  EXPECT_EQ(doc->root_object, 0);
}

TEST(Xref, PrevLoopsAndLongChainsEnd) {
  // A section whose /Prev points at itself.
  std::string pdf = "%PDF-1.4\n";
  const size_t obj1 = pdf.size();
  pdf += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t xref = pdf.size();
  pdf += "xref\n1 1\n" + entry(obj1, 'n') + "trailer\n<< /Root 1 0 R /Prev " +
         std::to_string(xref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  EXPECT_EQ(xref_only(pdf)->xref_offsets.size(), 1u);

  // 3,000 sections chained by /Prev, the oldest holding the only entry.
  std::string chain = "%PDF-1.4\n";
  const size_t object = chain.size();
  chain += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  size_t previous = chain.size();
  chain += "xref\n1 1\n" + entry(object, 'n') + "trailer\n<< /Root 1 0 R >>\n";
  for (int k = 0; k < 3000; ++k) {
    const size_t here = chain.size();
    chain += "xref\n0 0\ntrailer\n<< /Prev " + std::to_string(previous) + " >>\n";
    previous = here;
  }
  chain += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
  const auto doc = xref_only(chain);
  EXPECT_EQ(doc->xref_offsets.size(), 1u);
  EXPECT_EQ(doc->root_object, 1);
}

TEST(Xref, StreamWidthsIndexAndSize) {
  const auto stream_file = [](const std::string& dict, const std::string& rows) {
    std::string pdf = "%PDF-1.5\n";
    const size_t at = pdf.size();
    pdf += "9 0 obj\n" + PelTest::stream_object(dict, rows) + "\nendobj\n";
    pdf += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
    return pdf;
  };
  // /W [0 2 1]: every entry is type 1; no /Index and /Size 3 covers objects 0 to 2.
  auto doc = xref_only(stream_file("/Type /XRef /Size 3 /W [0 2 1]",
                                   std::string("\x00\x00\x00\x00\x10\x00\x00\x20\x00", 9)));
  EXPECT_EQ(doc->xref_offsets.size(), 2u);
  EXPECT_EQ(doc->xref_offsets.at(2), 0x20u);
  // Type 2 entries, and /Index ranges.
  doc = xref_only(stream_file("/Type/XRef /Index [5 2] /W [1 1 1]",
                              std::string("\x02\x07\x00\x02\x07\x01", 6)));
  ASSERT_EQ(doc->compressed_objects.size(), 2u);
  EXPECT_EQ(doc->compressed_objects.at(6).stream_object, 7);
  EXPECT_EQ(doc->compressed_objects.at(6).index, 1);
  // Zero widths with a huge /Index read nothing and end at once.
  doc = xref_only(stream_file("/Type /XRef /Index [1 2000000000] /W [0 0 0]", "abc"));
  EXPECT_TRUE(doc->compressed_objects.empty());
  // An /Index that claims more entries than the data holds reads what is there.
  doc = xref_only(stream_file("/Type /XRef /Index [1 2000000000] /W [1 2 0]",
                              std::string("\x01\x00\x09\x01\x00\x0A", 6)));
  ASSERT_EQ(doc->xref_offsets.size(), 2u);
  EXPECT_EQ(doc->xref_offsets.at(2), 10u);
  // Only two widths: no entries, /Prev still followed (to a classic section here).
  std::string two = "%PDF-1.5\n";
  const size_t obj1 = two.size();
  two += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t classic = two.size();
  two += "xref\n1 1\n" + entry(obj1, 'n') + "trailer\n<< /Root 1 0 R >>\n";
  const size_t xs = two.size();
  two += "9 0 obj\n" +
         PelTest::stream_object("/Type /XRef /Size 2 /W [1 2] /Prev " + std::to_string(classic),
                                std::string("\x01\x00\x05", 3)) +
         "\nendobj\nstartxref\n" + std::to_string(xs) + "\n%%EOF\n";
  doc = xref_only(two);
  EXPECT_EQ(doc->xref_offsets.size(), 1u);
  EXPECT_EQ(doc->xref_offsets.at(1), obj1);
  EXPECT_EQ(doc->root_object, 1);
  // A stream that is not of type XRef is ignored with its /Prev.
  doc = xref_only(stream_file("/Type /XObject /Size 3 /W [0 2 1]",
                              std::string("\x00\x00\x00\x00\x10\x00\x00\x20\x00", 9)));
  EXPECT_TRUE(doc->xref_offsets.empty() || doc->xref_offsets.count(2) == 0);
}

TEST(Xref, NewestSectionWins) {
  PelTest::PdfWriter writer = PelTest::make_text_document(1);
  const std::string base = writer.build();
  const std::string updated = PelTest::append_incremental_update(
      base, {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}}, 1, 6);
  const auto doc = PelTest::open_pdf(updated);
  EXPECT_NE(doc->load_object(3).dict_text.find("/Courier"), std::string::npos);
  EXPECT_EQ(doc->page_count(), 1u);
}

TEST(Xref, RecoveryScan) {
  const std::string pdf =
      "%PDF-1.4\n"
      "12 0 obj\n<< /A 1 >>\nendobj\n"
      "endobj 13 0 obj\n<< /B 1 >>\nendobj\n"
      "  12 0 obj\n<< /A 2 >>\nendobj\n"
      "x14 0 obj\n";
  const auto doc = xref_only(pdf);
  ASSERT_EQ(doc->xref_offsets.size(), 1u);
  EXPECT_EQ(doc->xref_offsets.at(12), pdf.find("  12 0 obj"));
  EXPECT_TRUE(xref_only("")->xref_offsets.empty());
}

TEST(Xref, CommentLinesInATableAreNoEntries) {
  std::string pdf = "%PDF-1.4\n";
  const size_t obj1 = pdf.size();
  pdf += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t obj2 = pdf.size();
  pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const size_t xref = pdf.size();
  pdf += "xref\n% made by hand\n0 3\n" + entry(0, 'f') + "% a comment line longer than an entry\n" +
         entry(obj1, 'n') + entry(obj2, 'n') + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  const auto doc = xref_only(pdf);
  EXPECT_EQ(doc->xref_offsets, (std::map<int32_t, uint64_t>{{1, obj1}, {2, obj2}}));
  EXPECT_EQ(doc->root_object, 1);
}

TEST(Xref, TrailerIsReadWithinItsSection) {
  // A trailer that does not close before "startxref" is no trailer: its /Root and /Prev are not
  // taken from text further on.
  std::string pdf = "%PDF-1.4\n";
  const size_t obj1 = pdf.size();
  pdf += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  const size_t xref = pdf.size();
  pdf += "xref\n1 1\n" + entry(obj1, 'n') + "trailer\n<< /Size 2 /Info <<\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n>> /Root 1 0 R >> >>\n";
  const auto doc = xref_only(pdf);
  EXPECT_EQ(doc->xref_offsets.size(), 1u);
  EXPECT_EQ(doc->root_object, 0);
}

TEST(Xref, RepairReplacesOnlyWrongOffsets) {
  PdfWriteOptions packed;
  packed.xref = XrefKind::Stream;
  packed.object_streams = true;
  packed.objects_per_stream = 4;
  // A stale copy of the font after the end, as an older revision might have left it.
  const std::string pdf = PelTest::make_text_document(2).build(packed) +
                          "\n3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Stale >>\nendobj\n";
  const auto doc = PelTest::open_pdf(pdf);
  ASSERT_EQ(doc->page_count(), 2u);
  ASSERT_EQ(doc->compressed_objects.count(3), 1u);
  const auto good = doc->xref_offsets;
  // Two entries damaged: one leads to another object's header, one into nothing.
  const int32_t first = good.begin()->first;
  const int32_t last = good.rbegin()->first;
  doc->xref_offsets[first] = good.at(last);
  doc->xref_offsets[last] = pdf.size() - 3;
  doc->object_cache.clear();
  EXPECT_FALSE(doc->load_object(first).has_content());
  EXPECT_TRUE(doc->offsets_mismatched);
  doc->repair_xref();
  EXPECT_FALSE(doc->offsets_mismatched);
  EXPECT_EQ(doc->xref_offsets, good);
  EXPECT_EQ(name_value_of_key(doc->load_object(3).dict_text, "/BaseFont"), "Helvetica");
}

TEST(Xref, OpeningRepairsDamagedOffsets) {
  const std::string pdf = PelTest::make_text_document(3).build();
  // The subsection is numbered from 1 but still lists object 0 first: every offset is one off.
  std::string shifted = pdf;
  const size_t table = shifted.rfind("xref\n0 ");
  shifted.replace(table, 7, "xref\n1 ");
  const auto doc = PelTest::open_pdf(shifted);
  EXPECT_EQ(doc->page_count(), 3u);
  EXPECT_EQ(doc->page_objects.size(), 3u);
  EXPECT_EQ(doc->xref_offsets, PelTest::open_pdf(pdf)->xref_offsets);
}
