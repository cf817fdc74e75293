/*
 * Tests the whole-document rewriter. save_pages_content_rewritten replaces chosen page contents
 * and form streams and writes one fresh revision, and rewrite_document rewrites with no edits.
 * add_object_text turns written object text into edits, and collect_references finds indirect
 * references in object text. Documents are built with PelTest::PdfWriter, sometimes with an
 * incremental update appended, then opened and rewritten. Each output is checked by qpdf when it
 * is installed, then reopened so its contents can be read back through decode_stream.
 */
#include "pdf/document_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/qpdf_check.h"
#include "tests/engine/support/written_document.h"

using namespace PelExtract;
using PelTest::text_of;
using PelTest::PdfWriteOptions;
using PelTest::XrefKind;

namespace {

using ByteMap = std::map<int32_t, std::vector<uint8_t>>;

// Counts matches that may overlap, because each search restarts one byte past the last hit; for
// example "aaa" holds "aa" twice.
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++count;
  return count;
}

// Loads the object and decodes its stream bytes through the filters its dictionary names; the
// document is passed so indirect values there can be looked up.
std::string decoded(PelPdfDocument& doc, int32_t number) {
  const PelPdfObject object = doc.load_object(number);
  return text_of(decode_stream(object.stream, object.dict_text, &doc));
}

// Joins the decoded streams of every reference under the page's /Contents, in the order
// references_of_key gives them, so an array of streams reads as one text; an index past the page
// list makes at() throw.
std::string page_content(PelPdfDocument& doc, size_t index) {
  const PelPdfObject page = doc.load_object(doc.page_objects.at(index));
  std::string out;
  for (const int32_t number : references_of_key(doc, page.dict_text, "/Contents"))
    out += decoded(doc, number);
  return out;
}

// Returns at once when qpdf is missing, so the test still passes without it; otherwise a failed
// check prints qpdf's report.
void expect_checks(const std::string& pdf) {
  if (!PelTest::qpdf_available()) return;
  std::string report;
  EXPECT_TRUE(PelTest::qpdf_check(pdf, &report)) << report;
}

// Two pages sharing a Flate image and a form, an annotation, an outline, a form field, a
// metadata stream, /Info and /ID, an object nothing refers to, and a /Length kept in an object.
PelTest::PdfWriter rich_document() {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R /AcroForm << /Fields [12 0 R] >> "
           "/Metadata 13 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>");
  w.set(3, "<< /Font << /F1 14 0 R >> /XObject << /Im1 8 0 R /Fm1 9 0 R >> >>");
  w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R "
           "/Contents 5 0 R /Annots [11 0 R] /Thumb 19 0 R >>");
  // Object 19 is reached only through page 1's /Thumb, and its data must not survive the rewrite.
  w.set_stream(19, "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "ThumbPixel");
  w.set_stream(5, "", "BT /F1 12 Tf 72 700 Td (OldSecret) Tj ET");
  w.set(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R "
           "/Contents 7 0 R >>");
  w.set_stream(7, "", "BT /F1 12 Tf 72 700 Td (Second page) Tj ET /Im1 Do");
  w.set_stream(8, "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8", "\x10\x20", true);
  // The form is written by hand so that its /Length can be the indirect object 15; is_stream is
  // then set so the writer treats the text as a stream.
  w.set(9, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 15 0 R >>\nstream\n"
           "BT /F1 9 Tf (FormSecret) Tj ET\nendstream");
  w.objects[9].is_stream = true;
  w.set(15, "31");
  w.set(10, "<< /Type /Outlines /First 16 0 R /Last 16 0 R /Count 1 >>");
  w.set(16, "<< /Title (Chapter) /Parent 10 0 R /Dest [4 0 R /Fit] >>");
  w.set(11, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>");
  w.set(12, "<< /FT /Tx /T (name) /V (value) >>");
  w.set_stream(13, "/Type /Metadata /Subtype /XML", "<x:xmpmeta/>");
  w.set(14, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.set(17, "<< /Title (Info title) >>");
  w.set(18, "(orphan object)");
  // Object 11 gets generation 2, which the rewritten classic file must keep in its header.
  w.generations = {{11, 2}};
  w.root = 1;
  // The rewritten trailer must carry this /Info and /ID text unchanged, byte for byte.
  w.trailer_extra = "/Info 17 0 R /ID [<00112233445566778899AABBCCDDEEFF> <FFEEDDCCBBAA99887766554433221100>]";
  return w;
}

}  // namespace

TEST(DocumentRewrite, RedactedPagesLeaveNothingOfTheOldContent) {
  // The same document is rewritten once with a classic cross-reference table and once with a
  // cross-reference stream plus object streams; both must come out as a single plain revision.
  const struct {
    const char* label;
    PdfWriteOptions options;
  } layouts[] = {
      {"classic", {}},
      {"object streams", [] {
         PdfWriteOptions o;
         o.xref = XrefKind::Stream;
         o.object_streams = true;
         return o;
       }()},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.label);
    PelTest::PdfWriter w = rich_document();
    std::string base = w.build(layout.options);
    // The earlier revision of page 1 held another secret.
    base = PelTest::append_incremental_update(
        base, {{5, PelTest::stream_object("", "BT /F1 12 Tf 72 700 Td (SecretWord) Tj ET /Im1 Do /Fm1 Do")}},
        1, 20);
    // The image was stored Flate-compressed, so its compressed bytes must appear exactly once,
    // which shows the stored data was copied rather than re-encoded.
    const std::string image_data = PelTest::zlib_compress("\x10\x20");
    const auto doc = PelTest::open_pdf(base);
    // Page index 0 gets new content and object 9, the form, gets new stream data; in both, a TJ
    // with a number stands where the removed string was.
    const std::string out = text_of(save_pages_content_rewritten(
        *doc, {{0, PelTest::to_bytes("BT /F1 12 Tf 72 700 Td [-5000] TJ ET /Im1 Do /Fm1 Do")}},
        {{9, PelTest::to_bytes("BT /F1 9 Tf [-3000] TJ ET")}}));
    // An empty result means the save refused, so the remaining checks would be meaningless.
    ASSERT_FALSE(out.empty());
    expect_checks(out);
    // One revision; the removed text, the superseded revision and the orphan are gone.
    EXPECT_EQ(count_of(out, "%%EOF"), 1u);
    EXPECT_EQ(count_of(out, "xref"), 2u);  // "xref" and "startxref"
    // With no "ObjStm" and no "/Prev", even the object-stream input comes out as plain objects
    // with no link back to an earlier section.
    for (const char* gone : {"SecretWord", "FormSecret", "OldSecret", "ThumbPixel", "orphan", "ObjStm", "/Prev"})
      EXPECT_EQ(out.find(gone), std::string::npos) << gone;
    // The image is written once, its stored bytes untouched; the shared objects once each.
    EXPECT_EQ(count_of(out, image_data), 1u);
    // Both pages use objects 8 and 3, yet each header appears only once.
    EXPECT_EQ(count_of(out, "\n8 0 obj\n"), 1u);
    EXPECT_EQ(count_of(out, "\n3 0 obj\n"), 1u);
    if (!layout.options.object_streams) {
      EXPECT_NE(out.find("\n11 2 obj\n"), std::string::npos);
    }
    EXPECT_NE(out.find("/Info 17 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                       "<FFEEDDCCBBAA99887766554433221100>]"),
              std::string::npos);

    // Reopening proves the output parses: page 1 has the new text, while page 2, the form, the
    // image, the metadata, the annotation, the field, the outline item and /Info read back intact.
    const auto again = PelTest::open_pdf(out);
    ASSERT_EQ(again->page_count(), 2u);
    EXPECT_EQ(page_content(*again, 0), "BT /F1 12 Tf 72 700 Td [-5000] TJ ET /Im1 Do /Fm1 Do");
    EXPECT_EQ(page_content(*again, 1), "BT /F1 12 Tf 72 700 Td (Second page) Tj ET /Im1 Do");
    EXPECT_EQ(decoded(*again, 9), "BT /F1 9 Tf [-3000] TJ ET");
    EXPECT_EQ(decoded(*again, 8), "\x10\x20");
    EXPECT_EQ(decoded(*again, 13), "<x:xmpmeta/>");
    for (const auto& [number, part] : std::map<int32_t, std::string>{
             {11, "(note)"}, {12, "(value)"}, {16, "(Chapter)"}, {17, "(Info title)"}})
      EXPECT_NE(again->load_object(number).dict_text.find(part), std::string::npos) << number;
  }
}

// save_pages_content_rewritten returns empty bytes for an encrypted document, an empty edit map
// and a page index past the end, and the file variant fails on an empty path. A compact page is
// then rewritten, and an /ID with brackets inside its strings is carried over.
TEST(DocumentRewrite, RefusalsAndCompactPages) {
  PelTest::PdfWriter encrypted = PelTest::make_text_document(1);
  encrypted.trailer_extra = "/Encrypt << /Filter /Standard /V 1 /R 2 >>";
  // An /Encrypt entry in the trailer is enough to refuse, even with a valid page edit.
  EXPECT_TRUE(save_pages_content_rewritten(*PelTest::open_pdf(encrypted.build()), {{0, {}}}, {})
                  .empty());
  const auto plain = PelTest::open_pdf(PelTest::make_text_document(1).build());
  EXPECT_TRUE(save_pages_content_rewritten(*plain, {}, {}).empty());
  // Page index 3 in a one-page document makes the whole save refuse.
  EXPECT_TRUE(save_pages_content_rewritten(*plain, {{3, {}}}, {}).empty());
  EXPECT_FALSE(save_pages_content_rewritten_to_file(*plain, {{0, {}}}, "", {}));

  // A page written without blanks after its keys, as compact writers do.
  PelTest::PdfWriter w;
  w.set(1, "<</Type/Catalog/Pages 2 0 R>>");
  w.set(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
  w.set(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents[4 0 R]/Resources<<>>>>");
  w.set_stream(4, "", "0 0 m 1 1 l S");
  w.root = 1;
  const std::string out = text_of(
      save_pages_content_rewritten(*PelTest::open_written(w), {{0, PelTest::to_bytes("1 1 m")}}, {}));
  ASSERT_FALSE(out.empty());
  expect_checks(out);
  // The new stream takes number 5, one past the highest object 4, and replaces the whole /Contents
  // array in place, so the compact spelling around it stays as it was.
  EXPECT_NE(out.find("/Contents 5 0 R/Resources"), std::string::npos);
  EXPECT_EQ(page_content(*PelTest::open_pdf(out), 0), "1 1 m");

  // File identifiers whose strings hold a bracket are carried over whole.
  PelTest::PdfWriter bracketed = PelTest::make_text_document(1);
  // The ']' inside each literal string must not end the array.
  bracketed.trailer_extra = "/ID [(ab]cd) (ab]cd)]";
  const std::string kept = text_of(save_pages_content_rewritten(
      *PelTest::open_pdf(bracketed.build()), {{0, PelTest::to_bytes("1 1 m")}}, {}));
  expect_checks(kept);
  EXPECT_NE(kept.find("/ID [(ab]cd) (ab]cd)]"), std::string::npos);
}

// Short runs of unused numbers are listed as free entries; a long one starts a new subsection
// instead of filling the section.
TEST(DocumentRewrite, SparseNumbersGiveSmallSections) {
  PelTest::PdfWriter w = PelTest::make_text_document(1);  // objects 1 to 5
  w.set(1, "<< /Type /Catalog /Pages 2 0 R /Near 9 0 R /Far 90000 0 R >>");
  w.set(9, "(near)");
  w.set(90000, "(far away)");
  PdfWriteOptions options;
  options.xref = XrefKind::Stream;
  const auto doc = PelTest::open_pdf(w.build(options));
  // With no edits every object is rewritten; here the numbers are 1 to 5, 9 and 90000, and the
  // input used a cross-reference stream, yet the output has a classic table.
  const std::string out = text_of(rewrite_document(*doc, {}));
  ASSERT_FALSE(out.empty());
  // The newline before "xref" in the search keeps "startxref" from matching, so section starts at
  // the table keyword.
  const std::string section = out.substr(out.find("\nxref\n") + 1);
  // The first subsection covers numbers 0 to 9, with object 0 as the head of the free list at
  // generation 65535.
  EXPECT_EQ(section.rfind("xref\n0 10\n0000000000 65535 f \n", 0), 0u);
  // The free entries are 0 and the gap 6, 7, 8: the short gap below 9 is filled, but the numbers
  // from 10 up to 89999 are not.
  EXPECT_EQ(count_of(section, " 65535 f \n"), 4u);  // 0, 6, 7, 8
  // The far object gets a subsection of its own with one entry.
  EXPECT_NE(section.find("\n90000 1\n"), std::string::npos);
  // Filling the long gap would take about 90000 entries of twenty bytes each, far past this bound.
  EXPECT_LT(out.size(), 2000u);
  // /Size is one more than the highest object number, however sparse the numbers are.
  EXPECT_NE(out.find("/Size 90001"), std::string::npos);
  const auto again = PelTest::open_pdf(out);
  EXPECT_NE(again->load_object(90000).body_text.find("(far away)"), std::string::npos);
  EXPECT_NE(again->load_object(9).body_text.find("(near)"), std::string::npos);
}

// Object texts as the writers make them become edits: values, and streams whose data is what
// their direct /Length counts (a stream may hold "endstream" itself).
TEST(DocumentRewrite, ObjectTextsBecomeEdits) {
  PelDocumentEdits edits;
  // A plain value is stored under its number without its header, its endobj or the newlines around
  // it.
  EXPECT_TRUE(add_object_text(edits, "7 0 obj\n<< /Type /Font /F 3 0 R >>\nendobj\n"));
  // A non-zero generation is accepted; only the body is kept.
  EXPECT_TRUE(add_object_text(edits, "8 2 obj\n[1 2]\nendobj\n"));
  // /Length 15 spans "abc\nendstream\nx", so the first "endstream" is taken as data; /Length1 is
  // another key and is not read as the length.
  EXPECT_TRUE(add_object_text(
      edits, "9 0 obj\n<< /Length 15 /Length1 4 >>\nstream\nabc\nendstream\nx\nendstream\nendobj\n"));
  // The line end after "stream" may be CR LF, and the data starts after it.
  EXPECT_TRUE(add_object_text(edits, "10 0 obj\n<< /Length 2 >>\nstream\r\nab\nendstream\nendobj\n"));
  EXPECT_EQ(edits.values[7], "<< /Type /Font /F 3 0 R >>");
  EXPECT_EQ(edits.values[8], "[1 2]");
  EXPECT_EQ(edits.streams[9].dict_text, "<< /Length 15 /Length1 4 >>");
  EXPECT_EQ(std::string(edits.streams[9].data.begin(), edits.streams[9].data.end()),
            "abc\nendstream\nx");
  EXPECT_EQ(std::string(edits.streams[10].data.begin(), edits.streams[10].data.end()), "ab");
  // Rejected: text with no object header, an object without endobj, a stream without /Length, and
  // streams whose /Length, 9 or 1, does not end right where "endstream" begins.
  for (const char* text : {"no object", "11 0 obj\n<< /A 1 >>\n", "12 0 obj\n<< >>\nstream\nab\nendstream\nendobj\n",
                           "13 0 obj\n<< /Length 9 >>\nstream\nab\nendstream\nendobj\n",
                           "14 0 obj\n<< /Length 1 >>\nstream\nab\nendstream\nendobj\n"}) {
    EXPECT_FALSE(add_object_text(edits, text)) << text;
  }
  // The failed texts added nothing, so only the four accepted objects are stored.
  EXPECT_EQ(edits.values.size() + edits.streams.size(), 4u);
}

// References as every reader takes them, written plainly or with comments, signs and line breaks
// between their tokens; numbers that are no references are stepped over.
TEST(DocumentRewrite, ReferencesFoundInObjectTexts) {
  // Each case lists the expected numbers in order. The pair before R is taken, so "[1 2 3 R]"
  // names object 2. A generation of "+0" counts but "-1" does not, and object 0 or any number
  // reaching 2^31 in either place is skipped. Strings, hex strings, comments and an "obj" header
  // give nothing, while R followed by letters, or with no blank before it, still closes a
  // reference.
  const struct {
    const char* text;
    std::vector<int32_t> numbers;
  } cases[] = {
      {"<< /Kids [4 0 R 6 0 R] /Parent 2 0 R >>", {4, 6, 2}},
      {"<< /MediaBox [0 0 612 792] /Contents 5 0 R >>", {5}},
      {"[1 2 3 R]", {2}},
      {"<< /A 7\n0 % comment\nR /B 8 +0 R /C 9 -1 R >>", {7, 8}},
      {"<< /A 0 0 R /B 2147483648 0 R /C 3 2147483648 R /D 12345678901 0 R >>", {}},
      {"<< /A 31322054662031302031 0 R /B 16 99999999999999999999999 R /C 17 0 R >>", {17}},
      {"<< /S (10 0 R) /T <3130> % 11 0 R\n /U 12 0 obj >>", {}},
      {"<< /A 13 0 RG /B 14 0R >>", {13, 14}},
      {"4 0", {}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> numbers;
    collect_references(c.text, numbers);
    EXPECT_EQ(numbers, c.numbers) << c.text;
  }
  // White space past the reach of a reference's text leaves its numbers alone.
  std::vector<int32_t> numbers;
  // 80 blanks between 15 and "0 R" are more than the scan looks back over, so nothing is found.
  collect_references("15 " + std::string(80, ' ') + "0 R", numbers);
  EXPECT_TRUE(numbers.empty());
}
