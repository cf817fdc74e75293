#include "pdf/xref.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/poppler_run.h"
#include "tests/engine/support/qpdf_check.h"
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
  EXPECT_EQ(doc->xref_offsets.offset_of(2), obj2);
  EXPECT_EQ(doc->root_object, 2);
}

TEST(Xref, StartxrefChoice) {
  const std::string base = PelTest::make_text_document(2).build();
  // A final "startxref" without a number: the one before it is used.
  EXPECT_EQ(PelTest::open_pdf(base + "startxref\n%%EOF\n")->page_count(), 2u);
  // A readable last "startxref" pointing at garbage is used anyway; nothing earlier is tried,
  // so the recovery scan finds the objects, and those of the object streams it finds: the page
  // tree is read whole.
  PdfWriteOptions packed;
  packed.xref = XrefKind::Stream;
  packed.object_streams = true;
  const std::string stream_pdf = PelTest::make_text_document(2).build(packed);
  const auto doc = PelTest::open_pdf(stream_pdf + "startxref\n12\n%%EOF\n");
  EXPECT_TRUE(doc->offsets_from_scan);
  EXPECT_FALSE(doc->xref_offsets.empty());
  EXPECT_FALSE(doc->compressed_objects.empty());
  EXPECT_EQ(doc->page_objects.size(), 2u);
  EXPECT_TRUE(doc->fallback_pages.empty());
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
  // The section's own trailer is lost; the file's newest trailer still names the catalog.
  EXPECT_EQ(doc->root_object, 1);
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
  EXPECT_EQ(doc->xref_offsets.offset_of(2), 0x20u);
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
  EXPECT_EQ(doc->xref_offsets.offset_of(2), 10u);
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
  EXPECT_EQ(doc->xref_offsets.offset_of(1), obj1);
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

namespace {

const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* const kPages = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
const char* const kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string page_dict(const std::string& extra) {
  return "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> " + extra + " >>";
}

std::string note(const std::string& text) {
  return "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (" + text + ") >>";
}

// Catalog 1, pages 2, font 3, page 4 showing stream 5, annotation 6, in a classic file.
std::string classic_first_revision() {
  PelTest::PdfWriter writer;
  writer.set(1, kCatalog);
  writer.set(2, kPages);
  writer.set(3, kFont);
  writer.set(4, page_dict("/Contents 5 0 R /Annots [6 0 R]"));
  writer.set_stream(5, "", "BT /F1 9 Tf (Old) Tj ET");
  writer.set(6, note("First note"));
  writer.root = 1;
  return writer.build();
}

// The same objects written by a producer of object streams: only the content stream is direct.
std::string packed_first_revision() {
  PelTest::Revision first;
  first.direct = {{5, PelTest::stream_object("", "BT /F1 9 Tf (Old) Tj ET")}};
  first.packed = {{1, kCatalog}, {2, kPages}, {3, kFont},
                  {4, page_dict("/Contents 5 0 R /Annots [6 0 R]")}, {6, note("First note")}};
  return PelTest::append_revision("%PDF-1.7\n", first);
}

// A classic update that frees `number`.
std::string classic_update_freeing(const std::string& base, int number) {
  const size_t last = base.rfind("startxref");
  const std::string previous = std::to_string(std::stoll(base.substr(last + 9)));
  const size_t xref = base.size();
  return base + "xref\n" + std::to_string(number) + " 1\n" + entry(0, 'f') +
         "trailer\n<< /Size 9 /Root 1 0 R /Prev " + previous + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

}  // namespace

TEST(Xref, NewestEntryDecidesWhateverItsKind) {
  struct Case {
    const char* label;
    std::string pdf;
    int number;
    std::string expected;  // text of the newest version; empty for a free object
  };
  PelTest::Revision packed_page;
  packed_page.direct = {{7, PelTest::stream_object("", "BT /F1 9 Tf (New) Tj ET")}};
  packed_page.packed = {{4, page_dict("/Contents 7 0 R /Annots [6 0 R]")}};
  PelTest::Revision freeing;
  freeing.packed = {{4, page_dict("/Contents 5 0 R /Rotate 90")}};
  freeing.free = {6};
  PelTest::Revision repacked;
  repacked.packed = {{4, page_dict("/Contents 5 0 R /Rotate 180 /Annots [6 0 R]")}};
  repacked.numbers_above = 8;
  PelTest::Revision flushed = packed_page;
  flushed.packed = {{4, page_dict("/Contents 7 0 R /Annots [6 0 R 8 0 R]")},
                    {8, note("Second note")}};
  flushed.sync_flush = true;
  const std::string classic = classic_first_revision();
  const std::string packed = packed_first_revision();
  const Case cases[] = {
      {"object stream over offset", PelTest::append_revision(classic, packed_page), 4,
       "/Contents 7 0 R"},
      {"free over offset", PelTest::append_revision(classic, freeing), 6, ""},
      {"offset over object stream",
       PelTest::append_incremental_update(packed, {{4, page_dict("/Contents 5 0 R /Rotate 270")}},
                                          1, 9),
       4, "/Rotate 270"},
      // Loading the first object stream for the catalog must not bring its old page back.
      {"newer object stream over older", PelTest::append_revision(packed, repacked), 4,
       "/Rotate 180"},
      {"classic free over object stream", classic_update_freeing(packed, 6), 6, ""},
      {"stream with a sync flush", PelTest::append_revision(classic, flushed), 8, "Second note"},
  };
  for (const Case& c : cases) {
    const auto doc = PelTest::open_pdf(c.pdf);
    ASSERT_EQ(doc->page_count(), 1u) << c.label;
    for (int n = 1; n <= 6; ++n) (void)doc->load_object(n);  // the catalog's stream first
    const PelPdfObject object = doc->load_object(c.number);
    if (c.expected.empty()) {
      EXPECT_FALSE(object.has_content()) << c.label;
      EXPECT_EQ(doc->free_objects.count(c.number), 1u) << c.label;
    } else {
      EXPECT_NE(object.dict_text.find(c.expected), std::string::npos) << c.label;
    }
    if (PelTest::qpdf_available()) {
      const std::string shown = PelTest::run_on_pdf(
          c.pdf, "qpdf --show-object=" + std::to_string(c.number), "");
      if (c.expected.empty()) {
        EXPECT_EQ(shown, "null\n") << c.label;
      } else {
        EXPECT_NE(shown.find(c.expected), std::string::npos) << c.label << ": " << shown;
      }
    }
  }
}

TEST(Xref, NewObjectsAreNumberedAboveEveryListedNumber) {
  // Numbers a newer section frees or covers by its /Size are no longer in use, yet other
  // readers of older revisions know them: new objects stay above them.
  PelTest::Revision freeing;
  freeing.free = {30};
  freeing.size = 40;
  const auto doc = PelTest::open_pdf(PelTest::append_revision(classic_first_revision(), freeing));
  EXPECT_EQ(doc->max_object_number(), 39);
  EXPECT_EQ(doc->new_object_numbers(3), 40);
  // A stream whose rows end with a sync flush is read: its objects are known.
  PelTest::Revision flushed;
  flushed.packed = {{20, note("Flushed")}};
  flushed.sync_flush = true;
  const auto read = PelTest::open_pdf(PelTest::append_revision(classic_first_revision(), flushed));
  EXPECT_EQ(read->max_object_number(), 22);  // the note, its object stream, the xref stream
  EXPECT_NE(read->load_object(20).dict_text.find("(Flushed)"), std::string::npos);
  // A free entry or a /Size far beyond anything the file could hold is damage: new objects
  // numbered above it would be out of most readers' reach.
  PelTest::Revision oversized;
  oversized.size = 2147483647;
  oversized.numbers_above = 6;
  const auto damaged = PelTest::open_pdf(
      classic_update_freeing(PelTest::append_revision(classic_first_revision(), oversized),
                             2000000000));
  EXPECT_EQ(damaged->max_object_number(), 8);  // the classic trailer's /Size 9
  EXPECT_EQ(damaged->free_objects.count(2000000000), 1u);
  // The last numbers: /Size, one above the highest, must still fit in 32 bits.
  doc->highest_listed_object = 2147483644;
  EXPECT_EQ(doc->new_object_numbers(2), 2147483645);
  EXPECT_EQ(doc->new_object_numbers(3), -1);
  doc->highest_listed_object = 2147483647;
  EXPECT_EQ(doc->new_object_numbers(1), -1);
  EXPECT_EQ(doc->new_object_numbers(0), -1);
}

TEST(Xref, RecoveryScan) {
  const std::string pdf =
      "%PDF-1.4\n"
      "12 0 obj\n<< /A 1 >>\nendobj\n"
      "endobj 13 0 obj\n<< /B 1 >>\nendobj\n"
      "  12 0 obj\n<< /A 2 >>\nendobj\n"
      "x14 0 obj\n"
      "15 % the header goes on\r0\nobj\n<< /C 1 >>\nendobj\n"
      "endobj 16\n0 obj\n";
  const auto doc = xref_only(pdf);
  ASSERT_EQ(doc->xref_offsets.size(), 2u);
  EXPECT_EQ(doc->xref_offsets.offset_of(12), pdf.find("  12 0 obj"));
  EXPECT_EQ(doc->xref_offsets.offset_of(15), pdf.find("15 %"));
  EXPECT_TRUE(xref_only("")->xref_offsets.empty());
}

TEST(Xref, RecoveryScanFindsObjectsWrittenOnOneLine) {
  // Each header follows the end of the object before it; a header after a stray "endobj" at the
  // start of a line is still none.
  const std::string pdf =
      "%PDF-1.4\r1 0 obj<< /A 1 >>endobj 2 0 obj (s 5 0 obj) endobj\t3 0 obj[4 0 R]endobj\n"
      "endobj 4 0 obj\n<< /B 1 >>\nendobj\n";
  const auto doc = xref_only(pdf);
  ASSERT_EQ(doc->xref_offsets.size(), 3u);
  EXPECT_EQ(doc->xref_offsets.offset_of(1), pdf.find("1 0 obj"));
  EXPECT_EQ(doc->xref_offsets.offset_of(2), pdf.find(" 2 0 obj"));
  EXPECT_EQ(doc->xref_offsets.offset_of(3), pdf.find("\t3 0 obj"));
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
  const int32_t last = good.highest();
  doc->xref_offsets.insert_or_assign(first, *good.offset_of(last));
  doc->xref_offsets.insert_or_assign(last, pdf.size() - 3);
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
  std::string renumbered = pdf;
  const size_t table = renumbered.rfind("xref\n0 ");
  renumbered.replace(table, 7, "xref\n1 ");
  // Every offset moved by the same few bytes, as a rewritten header leaves them: backwards onto
  // the previous object's "endobj", or forwards into the header itself.
  const auto shifted = [&](int64_t shift) {
    std::string out = pdf.substr(0, table);
    for (size_t line = table; line < pdf.size();) {
      const size_t end = pdf.find('\n', line) + 1;
      std::string text = pdf.substr(line, end - line);
      if (text.size() == 20 && text.substr(11, 7) == "00000 n") {
        text = entry(static_cast<size_t>(std::stoll(text.substr(0, 10)) + shift), 'n');
      }
      out += text;
      line = end;
    }
    return out;
  };
  const auto good = PelTest::open_pdf(pdf);
  for (const std::string& damaged : {renumbered, shifted(-7), shifted(-1), shifted(3)}) {
    const auto doc = PelTest::open_pdf(damaged);
    EXPECT_EQ(doc->page_count(), 3u);
    EXPECT_EQ(doc->page_objects.size(), 3u);
    // Offsets that still lead to the header, across blanks and comments, may stay.
    for (const auto& [number, offset] : good->xref_offsets) {
      const PelPdfObject object = doc->load_object(number);
      EXPECT_EQ(object.body_text, good->load_object(number).body_text) << number;
      EXPECT_EQ(object.stream, good->load_object(number).stream) << number;
    }
  }
}

TEST(Xref, OpeningRepairsOffsetsThePageTreeDoesNotReach) {
  // Two forms whose entries lead to each other's headers: only a page's drawing reaches them,
  // after opening, and pdfium rebuilds such a table and draws them.
  const std::string pdf = PelTest::write_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
       "/Resources << /XObject << /X 5 0 R >> >> >>",
       PelTest::stream_object("", "/X Do"),
       PelTest::stream_object("/Type /XObject /Subtype /Form /BBox [0 0 9 9] "
                              "/Resources << /XObject << /Y 6 0 R >> >>", "/Y Do /Y Do"),
       PelTest::stream_object("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "0 0 1 1 re f")});
  const size_t table = pdf.rfind("\nxref\n") + 1;
  const size_t fifth = table + std::string("xref\n0 7\n").size() + 5 * 20;
  std::string swapped = pdf;
  swapped.replace(fifth, 20, pdf.substr(fifth + 20, 20));
  swapped.replace(fifth + 20, 20, pdf.substr(fifth, 20));
  ASSERT_NE(swapped, pdf);
  const auto doc = PelTest::open_pdf(swapped);
  ASSERT_EQ(doc->page_count(), 1u);
  EXPECT_NE(doc->load_object(5).dict_text.find("/Y 6 0 R"), std::string::npos);
  EXPECT_EQ(doc->load_object(6).stream, PelTest::to_bytes("0 0 1 1 re f"));
}
