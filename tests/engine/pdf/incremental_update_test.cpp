/*
 * Exercises save_objects_incremental_to_bytes, which takes a map of replaced objects and a map of
 * new ones, each value holding the full object text. It also covers the helpers that find the last
 * startxref and read the keys that section's trailer carries. Each test checks that the original
 * bytes come back unchanged as a prefix, followed by the objects, a cross-reference section, a
 * trailer and startxref. Written files are reopened through the engine and, when qpdf is
 * installed, checked by it as well.
 */
#include "pdf/incremental_update.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/qpdf_check.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;
using PelTest::text_of;
using PelTest::PdfWriteOptions;
using PelTest::XrefKind;

namespace {

// A three-page document with an information dictionary and a file identifier.
PelTest::PdfWriter document_with_metadata() {
  // Objects from make_text_document come first, so add gives the info dictionary the next free
  // number; /Info and /ID sit in the trailer, so an update has to carry them over.
  PelTest::PdfWriter w = PelTest::make_text_document(3);
  const int info = w.add("<< /Title (Before) /Producer (pellura tests) >>");
  w.trailer_extra = "/Info " + std::to_string(info) +
                    " 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]";
  return w;
}

// Passes silently when qpdf is not installed; on failure the tool's report is printed.
void expect_checks(const std::string& pdf) {
  if (!PelTest::qpdf_available()) return;
  std::string report;
  EXPECT_TRUE(PelTest::qpdf_check(pdf, &report)) << report;
}

}  // namespace

TEST(IncrementalUpdate, LastStartxrefOffset) {
  EXPECT_EQ(last_startxref_offset("startxref\n123\n%%EOF"), 123);
  // A later startxref with no number is skipped and the earlier 123 is used; a negative offset, a
  // missing keyword or too short a text gives -1.
  EXPECT_EQ(last_startxref_offset("startxref\n123\n%%EOF\nstartxref\n%%EOF"), 123);
  EXPECT_EQ(last_startxref_offset("startxref\n-5\n"), -1);
  EXPECT_EQ(last_startxref_offset("short"), -1);
  EXPECT_EQ(last_startxref_offset("no keyword in this text"), -1);
  // Offsets past 2 GiB are read whole.
  EXPECT_EQ(last_startxref_offset("startxref\n5000000000\n%%EOF"), 5000000000LL);
}

TEST(IncrementalUpdate, CarriedTrailerKeys) {
  const std::string classic =
      "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Info 7 0 R /ID [(a]b>>c) <00FF>] /Root 1 0 R >>\n";
  // Only /ID and /Info are carried, /ID first whatever their order in the trailer; the literal
  // string (a]b>>c) holds a bracket and a dictionary end, so a value cannot end at the first ] or
  // >>.
  EXPECT_EQ(carry_over_trailer_keys(classic, 0), " /ID [(a]b>>c) <00FF>] /Info 7 0 R");
  const std::string stream = "12 0 obj\n<< /Type /XRef /Info 7 0 R /W [1 2 1] >>\nstream\n";
  EXPECT_EQ(carry_over_trailer_keys(stream, 0), " /Info 7 0 R");
  EXPECT_FALSE(is_stream_section(classic, 0));
  EXPECT_TRUE(is_stream_section(stream, 0));
  EXPECT_FALSE(is_stream_section(stream, -1));
  EXPECT_EQ(carry_over_trailer_keys("xref\n0 0\n", 0), "");
  EXPECT_EQ(carry_over_trailer_keys(classic, -1), "");
  EXPECT_EQ(carry_over_trailer_keys(classic, 100000), "");
  // An /Info inside a nested dictionary is not the trailer's.
  EXPECT_EQ(carry_over_trailer_keys("xref\ntrailer\n<< /X << /Info 3 0 R >> >>", 0), "");
}

// Base objects are 1, 2, 4 and 9; object 3 comes through the replaced map, and 10 and 11 come as
// new ones.
TEST(IncrementalUpdate, ExactLayout) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << >> >>");
  w.set(9, "<< /Last true >>");
  w.root = 1;
  const std::string base = w.build();
  const auto doc = PelTest::open_pdf(base);
  const std::string three = "3 0 obj\n<< /Replaced true >>\nendobj\n";
  const std::string ten = "10 0 obj\n(ten)\nendobj\n";
  const std::string eleven = "11 0 obj\n(eleven)\nendobj\n";
  const std::string out =
      text_of(doc->save_objects_incremental_to_bytes({{3, three}}, {{10, ten}, {11, eleven}}));
  ASSERT_EQ(out.substr(0, base.size()), base);
  // Appended objects start where the old file ends, in number order: 3 at base.size(), then 10,
  // then 11, with the xref keyword after all three.
  const size_t at3 = base.size();
  const size_t xref = at3 + three.size() + ten.size() + eleven.size();
  char entries[128];
  // Consecutive numbers share a subsection, so 3 stands alone and 10 and 11 form "10 2"; each
  // offset is ten digits with generation 00000.
  std::snprintf(entries, sizeof entries, "3 1\n%010zu 00000 n \n10 2\n%010zu 00000 n \n%010zu 00000 n \n",
                at3, at3 + three.size(), at3 + three.size() + ten.size());
  // /Size is the highest number plus one (11 + 1 = 12), /Prev points at the old section and
  // startxref at the new xref keyword.
  const std::string expected = three + ten + eleven + "xref\n" + entries +
                               "trailer\n<< /Size 12 /Root 1 0 R /Prev " +
                               std::to_string(w.xref_offset) + " >>\nstartxref\n" +
                               std::to_string(xref) + "\n%%EOF\n";
  EXPECT_EQ(out.substr(base.size()), expected);
  expect_checks(out);
}

TEST(IncrementalUpdate, PredecessorsTable) {
  struct Case {
    const char* label;
    XrefKind xref;
    std::string tail;  // appended to the built file
    bool stream_section;  // the update's section a cross-reference stream, as the file's is
  };
  const Case cases[] = {
      {"classic", XrefKind::Classic, "", false},
      {"stream", XrefKind::Stream, "", true},
      {"hybrid without object streams", XrefKind::Hybrid, "", false},
      {"last startxref without number", XrefKind::Classic, "startxref\n%%EOF", false},
      {"no final newline", XrefKind::Classic, "%", false},
      {"final carriage return", XrefKind::Classic, "%\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PelTest::PdfWriter w = document_with_metadata();
    PdfWriteOptions options;
    options.xref = c.xref;
    std::string base = w.build(options) + c.tail;
    // base ends "%%EOF\n%"; the two pops remove the % and the newline, so the file ends right at
    // %%EOF.
    if (c.tail == "%") base.pop_back(), base.pop_back();  // drop "\n" after %%EOF
    const auto doc = PelTest::open_pdf(base);
    const int fresh = doc->max_object_number() + 1;
    const auto out = doc->save_objects_incremental_to_bytes(
        {{3, "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n"}},
        {{fresh, std::to_string(fresh) + " 0 obj\n<< /Fresh true >>\nendobj"}});
    ASSERT_FALSE(out.empty());
    const std::string text = text_of(out);
    EXPECT_EQ(text.substr(0, base.size()), base);
    EXPECT_NE(text.find("/ID [<0123456789ABCDEF", base.size()), std::string::npos);
    EXPECT_NE(text.find("/Info ", base.size()), std::string::npos);
    const std::string update = text.substr(base.size());
    EXPECT_EQ(update.find("/XRefStm"), std::string::npos);
    // The update writes either a classic xref section or a /Type /XRef stream object, as
    // stream_section selects, never both.
    EXPECT_EQ(update.find("\nxref\n") == std::string::npos, c.stream_section);
    EXPECT_EQ(update.find(" obj\n<< /Type /XRef /Size ") != std::string::npos, c.stream_section);
    // The reopened file must show the replaced font for object 3, the new object and all three
    // pages.
    const auto again = PelTest::open_pdf(text);
    EXPECT_EQ(again->page_count(), 3u);
    EXPECT_NE(again->load_object(3).dict_text.find("/Courier"), std::string::npos);
    EXPECT_EQ(again->load_object(fresh).dict_text, "<< /Fresh true >>");
    expect_checks(text);
  }
}

TEST(IncrementalUpdate, RealGenerationNumbers) {
  PelTest::PdfWriter w = PelTest::make_text_document(1);
  w.generations = {{1, 4}, {3, 2}};
  const std::string base = w.build();
  const auto doc = PelTest::open_pdf(base);
  const std::string out = text_of(doc->save_objects_incremental_to_bytes(
      {{3, "3 2 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n"}}, {}));
  // Object 1 was built with generation 4 and object 3 with generation 2; the entry for 3 keeps
  // 00002 and /Root keeps 1 4 R.
  EXPECT_NE(out.find(" 00002 n \n", base.size()), std::string::npos);
  EXPECT_NE(out.find("/Root 1 4 R", base.size()), std::string::npos);
  expect_checks(out);
}

TEST(IncrementalUpdate, RefusedUpdates) {
  const std::string base = PelTest::make_text_document(1).build();
  auto doc = PelTest::open_pdf(base);
  EXPECT_TRUE(doc->save_objects_incremental_to_bytes({}, {}).empty());
  // Object numbers past the 32-bit range of /Size are refused, not wrapped.
  EXPECT_TRUE(doc->save_objects_incremental_to_bytes(
                     {}, {{2147483647, "2147483647 0 obj\nnull\nendobj\n"}})
                  .empty());
  // A document opened from empty bytes refuses the update.
  EXPECT_TRUE(PelTest::open_pdf("")->save_objects_incremental_to_bytes({}, {{9, "9 0 obj 1 endobj"}}).empty());
  // An encrypted document is not written: the new objects would be in the clear.
  PelTest::PdfWriter w = PelTest::make_text_document(1);
  w.trailer_extra = "/Encrypt << /Filter /Standard /V 1 /R 2 >>";
  EXPECT_TRUE(PelTest::open_pdf(w.build())->save_objects_incremental_to_bytes({}, {{9, "9 0 obj 1 endobj"}}).empty());
}

// A file cut before its last "startxref" (a truncated download): the old section cannot be
// found, so the update's section lists every object and stands on its own.
TEST(IncrementalUpdate, SectionStandsOnItsOwnWithoutStartxref) {
  const std::string base = PelTest::make_text_document(2).build();  // objects 1 to 7
  // Cutting five or ten bytes past the last startxref keeps "start" or "startxref\n" but never the
  // offset.
  for (const std::string& cut : {base.substr(0, base.rfind("startxref") + 5),
                                 base.substr(0, base.rfind("startxref") + 10)}) {
    const auto doc = PelTest::open_pdf(cut);
    ASSERT_EQ(doc->page_objects.size(), 2u);
    const std::string out = text_of(doc->save_objects_incremental_to_bytes(
        {{7, "7 0 obj\n<< /Length 40 >>\nstream\nBT /F1 12 Tf 72 720 Td (Replaced) Tj ET\n"
             "endstream\nendobj\n"}},
        {{8, "8 0 obj\nnull\nendobj\n"}}));
    ASSERT_FALSE(out.empty());
    const size_t section = out.rfind("\nxref\n");
    // The free entry 0, then one subsection "1 8" covering old objects 1 to 7 plus the new 8.
    const std::string head = "\nxref\n0 1\n0000000000 65535 f \n1 8\n";
    EXPECT_EQ(out.substr(section, head.size()), head) << out.substr(section);
    EXPECT_EQ(out.find("/Prev", section), std::string::npos);
    expect_checks(out);
    const auto reread = PelTest::open_pdf(out);
    ASSERT_EQ(reread->page_objects.size(), 2u);
    EXPECT_NE(text_of(reread->load_object(5).stream).find("Page 1"), std::string::npos);
    EXPECT_NE(text_of(reread->load_object(7).stream).find("Replaced"), std::string::npos);
  }
}

TEST(IncrementalUpdate, SectionStandsOnItsOwnAfterARepair) {
  // Junk before the header: the file's table counts its offsets from the header, as qpdf and
  // pdfium read them, and this module finds its objects by the scan. The update points back at
  // no table and counts its own offsets from the header too.
  const std::string junk = "Received: from a mail gateway\n";
  const std::string pdf = junk + PelTest::make_text_document(2).build();  // objects 1 to 7
  const auto doc = PelTest::open_pdf(pdf);
  ASSERT_TRUE(doc->cross_reference_rebuilt());
  const std::string out = text_of(
      doc->save_objects_incremental_to_bytes({}, {{8, "8 0 obj\n(eight)\nendobj\n"}}));
  ASSERT_EQ(out.substr(0, pdf.size()), pdf);
  const size_t section = out.rfind("\nxref\n") + 1;
  EXPECT_EQ(out.find("/Prev", section), std::string::npos);
  // startxref is counted from the header: the section's position in out minus the junk length.
  EXPECT_EQ(out.substr(out.rfind("startxref")), "startxref\n" +
                                                  std::to_string(section - junk.size()) +
                                                  "\n%%EOF\n");
  char entry[32];
  // New object 8 is written right after the old file, so its entry is pdf.size() - junk.size().
  std::snprintf(entry, sizeof entry, "%010zu 00000 n", pdf.size() - junk.size());
  EXPECT_NE(out.find(entry, section), std::string::npos) << out.substr(section);
  // qpdf gets the file without the junk, where offsets counted from the header are plain file
  // offsets.
  expect_checks(out.substr(junk.size()));
}

TEST(IncrementalUpdate, SizeCountsNewNumbersOnly) {
  const std::string base = PelTest::make_text_document(1).build();  // objects 1 to 5
  const auto doc = PelTest::open_pdf(base);
  std::string out = text_of(doc->save_objects_incremental_to_bytes({{3, "3 0 obj\n1\nendobj\n"}}, {}));
  // Replacing only old object 3 leaves /Size at 6, one above the highest number 5.
  EXPECT_NE(out.find("/Size 6 ", base.size()), std::string::npos);
  out = text_of(doc->save_objects_incremental_to_bytes({}, {{8, "8 0 obj\n1\nendobj\r"}}));
  // New object 8 raises /Size to 9; its text ends in a carriage return, so a newline is added
  // before xref.
  EXPECT_NE(out.find("/Size 9 ", base.size()), std::string::npos);
  EXPECT_NE(out.find("endobj\r\nxref\n", base.size()), std::string::npos);
  // One number in both maps is written twice, in two subsections.
  out = text_of(doc->save_objects_incremental_to_bytes({{3, "3 0 obj\n1\nendobj\n"}},
                                                       {{3, "3 0 obj\n2\nendobj\n"}}));
  // The replaced and the new copy of 3 each get their own "3 1" subsection.
  EXPECT_NE(out.find("xref\n3 1\n"), std::string::npos);
  EXPECT_NE(out.find(" n \n3 1\n"), std::string::npos);
}
