/*
 * Checks incremental updates that replace page content streams and form streams. The original
 * bytes must stay as a prefix, with new objects, cross-reference data and a trailer appended after
 * them. replace_contents_entry and erase_dict_entry are tested as text edits on dictionary source.
 * save_multiple_pages_content_incremental_to_bytes takes a map from page index and a map from
 * object number to new decoded data, and returns the whole updated file, or empty bytes when it
 * refuses. Each result is reopened and its pages decoded through page_content, then validated by
 * the external checker when that is installed; the file-writing variant must match the bytes
 * variant and leave no temporary files.
 */
#include "pdf/page_content_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// The decoded content of a page, its /Contents streams joined.
std::string page_content(PelPdfDocument& doc, size_t index) {
  // at() throws for an index past the last page, so a missing page ends the test with an error.
  const PelPdfObject page = doc.load_object(doc.page_objects.at(index));
  std::string out;
  // Each object referenced under the page's /Contents is decoded and appended in order.
  for (const int32_t number : references_of_key(doc, page.dict_text, "/Contents")) {
    const PelPdfObject stream = doc.load_object(number);
    out += text_of(decode_stream(stream.stream, stream.dict_text, &doc));
  }
  return out;
}

void expect_checks(const std::string& pdf) {
  // Without the checker installed, structural validation is skipped silently.
  if (!PelTest::qpdf_available()) return;
  std::string report;
  EXPECT_TRUE(PelTest::qpdf_check(pdf, &report)) << report;
}

std::filesystem::path temp_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("pellura_update_" + name);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(PageContentUpdate, ReplaceContentsEntryTable) {
  struct Case {
    std::string dict;
    std::string expected;
  };
  // Any value after /Contents counts as one token to replace, whether a reference, a nested array,
  // a name, a dictionary or a boolean. Keys that only begin with /Contents, and keys inside nested
  // dictionaries, are left alone. A missing entry is appended before the closing >>, and text
  // without a dictionary comes back unchanged.
  const Case cases[] = {
      {"<< /Contents [4 0 R 5 0 R] /Type /Page >>", "<< /Contents 20 0 R /Type /Page >>"},
      {"<< /Contents 4 0 R >>", "<< /Contents 20 0 R >>"},
      {"<< /Contents [4 0 R [5 0 R]] >>", "<< /Contents 20 0 R >>"},
      {"<< /Type /Page >>", "<< /Type /Page  /Contents 20 0 R >>"},
      // A broken /Contents value is replaced rather than joined by a second /Contents.
      {"<< /Contents /X >>", "<< /Contents 20 0 R >>"},
      {"<< /Contents >>", "<< /Contents  20 0 R >>"},
      {"<< /ContentsX 4 0 R >>", "<< /ContentsX 4 0 R  /Contents 20 0 R >>"},
      // An annotation's /Contents inside the page is not the page's.
      {"<< /Annots [<< /Contents (note) >>] /Contents 4 0 R >>",
       "<< /Annots [<< /Contents (note) >>] /Contents 20 0 R >>"},
      {"<< /Annots [<< /Contents (note) >>] >>",
       "<< /Annots [<< /Contents (note) >>]  /Contents 20 0 R >>"},
      {"no dictionary", "no dictionary"},
      // Compact writers leave no blank after a key; the new value still gets one.
      {"<</Type/Page/Contents[4 0 R 5 0 R]/Resources 3 0 R>>",
       "<</Type/Page/Contents 20 0 R/Resources 3 0 R>>"},
      {"<</Contents 5 0 R/Resources 3 0 R>>", "<</Contents 20 0 R/Resources 3 0 R>>"},
      {"<</Type/Page/Contents 5 0 R>>", "<</Type/Page/Contents 20 0 R>>"},
      {"<</Contents[4 0 R]>>", "<</Contents 20 0 R>>"},
      {"<</Contents<</Bogus 1>>/Type/Page>>", "<</Contents 20 0 R/Type/Page>>"},
      {"<</Contents/X/Type/Page>>", "<</Contents 20 0 R/Type/Page>>"},
      {"<</Contents true/Type/Page>>", "<</Contents 20 0 R/Type/Page>>"},
      // A page naming its contents twice keeps neither old value.
      {"<< /Contents 4 0 R /Type /Page /Contents [5 0 R] >>",
       "<<  /Type /Page   /Contents 20 0 R >>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_contents_entry(c.dict, "20 0 R"), c.expected) << c.dict;
  }
}

TEST(PageContentUpdate, EraseDictEntryTable) {
  struct Case {
    std::string dict;
    std::string key;
    std::string expected;
  };
  // The key and its value go, but the whitespace around them stays. Escaped spellings of the key
  // match as well.
  const Case cases[] = {
      {"<< /Length 12 0 R /Filter /FlateDecode >>", "/Length", "<<  /Filter /FlateDecode >>"},
      {"<< /Length 12 /Filter [/FlateDecode /ASCII85Decode] /DecodeParms [null null] >>", "/Filter",
       "<< /Length 12  /DecodeParms [null null] >>"},
      {"<< /Filter/FlateDecode/Length 3 >>", "/Filter", "<< /Length 3 >>"},
      // Only the dictionary's own key, and only the whole key.
      {"<< /Length1 7 /Length 9 >>", "/Length", "<< /Length1 7  >>"},
      {"<< /X << /Length 5 >> /Length 9 >>", "/Length", "<< /X << /Length 5 >>  >>"},
      {"<< /A 1 >>", "/Length", "<< /A 1 >>"},
      // Every occurrence goes, in any spelling: a first one left behind would be read.
      {"<< /Filter /A /Length 3 /Filter /B >>", "/Filter", "<<  /Length 3  >>"},
      {"<< /F#69lter /A /Length 3 >>", "/Filter", "<<  /Length 3 >>"},
  };
  for (const Case& c : cases) {
    std::string text = c.dict;
    erase_dict_entry(text, c.key);
    EXPECT_EQ(text, c.expected) << c.dict;
  }
}

TEST(PageContentUpdate, NumberingAndLayout) {
  PelTest::PdfWriter w = PelTest::make_text_document(3);  // objects 1 to 9
  // Object 19 raises the highest object number, so the new objects must be numbered from 20
  // upwards.
  w.set(19, "<< /Unused true >>");
  const std::string base = w.build();
  const auto doc = PelTest::open_pdf(base);
  // Page indexes 3 and -1 are outside the three pages and are skipped, while the valid entries are
  // still written.
  const std::string out = text_of(doc->save_multiple_pages_content_incremental_to_bytes(
      {{0, PelTest::to_bytes("BT /F1 9 Tf (new zero) Tj ET")},
       {2, PelTest::to_bytes("BT /F1 9 Tf (new two) Tj ET\r")},
       {3, PelTest::to_bytes("skipped")},
       {-1, PelTest::to_bytes("skipped")}},
      {}));
  ASSERT_EQ(out.substr(0, base.size()), base);
  const std::string update = out.substr(base.size());
  // "BT /F1 9 Tf (new zero) Tj ET" has 28 bytes and no end-of-line, so a newline is added before
  // endstream. The second stream, 27 bytes plus "\r", already ends in an end-of-line and gets
  // none; it is still /Length 28.
  EXPECT_EQ(update.rfind("20 0 obj\n<< /Length 28 >>\nstream\nBT /F1 9 Tf (new zero) Tj ET\nendstream\nendobj\n", 0), 0u);
  EXPECT_NE(update.find("21 0 obj\n<< /Length 28 >>\nstream\nBT /F1 9 Tf (new two) Tj ET\rendstream\nendobj\n"),
            std::string::npos);
  EXPECT_NE(update.find("/Contents 20 0 R"), std::string::npos);
  // Objects 20 and 21 are added, so /Size is 21 + 1 = 22.
  EXPECT_NE(update.find("/Size 22 "), std::string::npos);
  const auto again = PelTest::open_pdf(out);
  EXPECT_EQ(again->page_count(), 3u);
  EXPECT_EQ(page_content(*again, 0), "BT /F1 9 Tf (new zero) Tj ET");
  // The page that was not in the map keeps its original content.
  EXPECT_EQ(page_content(*again, 1), "BT /F1 12 Tf 72 720 Td (Page 2) Tj ET");
  EXPECT_EQ(page_content(*again, 2), "BT /F1 9 Tf (new two) Tj ET\r");
  expect_checks(out);
}

TEST(PageContentUpdate, PredecessorsAndPageShapes) {
  struct Case {
    const char* label;
    XrefKind xref;
    std::string contents;  // the page's /Contents entry, or "" for none
    std::string tail;
  };
  const Case cases[] = {
      {"classic, reference", XrefKind::Classic, "/Contents 5 0 R", ""},
      {"stream, array", XrefKind::Stream, "/Contents [5 0 R 6 0 R]", ""},
      {"missing contents", XrefKind::Classic, "", ""},
      {"contents followed by a name", XrefKind::Classic, "/Contents /Bogus", ""},
      {"last startxref without number", XrefKind::Classic, "/Contents 5 0 R", "startxref\n%%EOF"},
      {"no final newline", XrefKind::Stream, "/Contents 5 0 R", "NONEWLINE"},
      {"compact array", XrefKind::Classic, "/Contents[5 0 R 6 0 R]/Rotate 0", ""},
      {"compact reference", XrefKind::Stream, "/Contents 5 0 R/Rotate 0", ""},
      {"compact reference last", XrefKind::Classic, "/Contents 5 0 R>>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PelTest::PdfWriter w;
    w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    w.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The compact cases end /Contents with ">>", so no closing " >>" is appended to them.
    w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [7 0 R] "
             "/Resources << /Font << /F1 3 0 R >> >> " + c.contents +
             (c.contents.ends_with(">>") ? "" : " >>"));
    w.set_stream(5, "", "BT /F1 12 Tf (old) Tj ET", true);
    w.set_stream(6, "", "BT /F1 12 Tf (more) Tj ET");
    w.set(7, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>");
    w.set(8, "<< /Title (metadata) >>");
    w.root = 1;
    w.trailer_extra = "/Info 8 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
    PdfWriteOptions options;
    options.xref = c.xref;
    std::string base = w.build(options);
    // The file then ends right after %%EOF, with no final newline.
    if (c.tail == "NONEWLINE") {
      base.pop_back();
    } else {
      // A tail of "startxref\n%%EOF" puts a startxref with no offset after the real end of the
      // file.
      base += c.tail;
    }
    const auto doc = PelTest::open_pdf(base);
    const std::string out = text_of(doc->save_multiple_pages_content_incremental_to_bytes(
        {{0, PelTest::to_bytes("BT /F1 12 Tf (replaced) Tj ET")}}, {}));
    ASSERT_FALSE(out.empty());
    // This relies on the original bytes being kept unchanged as the prefix.
    const std::string update = out.substr(base.size());
    // The update keeps the document's metadata.
    EXPECT_NE(update.find("/Info 8 0 R"), std::string::npos);
    EXPECT_NE(update.find("/ID [<00112233445566778899AABBCCDDEEFF>"), std::string::npos);
    // A cross-reference stream is followed by one.
    EXPECT_EQ(update.find("/XRefStm"), std::string::npos);
    EXPECT_EQ(update.find("<< /Type /XRef ") != std::string::npos, c.xref == XrefKind::Stream);
    const auto again = PelTest::open_pdf(out);
    EXPECT_EQ(page_content(*again, 0), "BT /F1 12 Tf (replaced) Tj ET");
    // The annotation's own /Contents text must not be mistaken for the page's entry.
    EXPECT_NE(again->load_object(7).dict_text.find("(note)"), std::string::npos);
    expect_checks(out);
  }
}

TEST(PageContentUpdate, RewrittenFormStreams) {
  PelTest::PdfWriter w = PelTest::make_text_document(1);  // objects 1 to 5
  w.set(6, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 7 0 R "
           "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null null] >>\nstream\n" +
               std::string("789C030000000001>") + "\nendstream");
  w.objects[6].is_stream = true;
  w.set(7, "17");
  // Object 6 has generation 3, which the rewrite must keep.
  w.generations = {{6, 3}};
  const std::string base = w.build();
  const auto doc = PelTest::open_pdf(base);
  const std::string data = "0 0 m 10 10 l S";
  const std::string out = text_of(doc->save_multiple_pages_content_incremental_to_bytes(
      {{5, PelTest::to_bytes("skipped page")}}, {{6, PelTest::to_bytes(data)}, {99, {}}}));
  ASSERT_FALSE(out.empty());
  const std::string update = out.substr(base.size());
  // The form keeps its number and generation, and /Filter and /Length are erased. A direct /Length
  // 15 is appended, since "0 0 m 10 10 l S" has 15 bytes and is stored unfiltered.
  EXPECT_EQ(update.rfind("6 3 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 10 10]   /DecodeParms "
                         "[null null]  /Length 15 >>\nstream\n0 0 m 10 10 l S\nendstream\nendobj\n", 0),
            0u);
  // The new cross-reference entry carries generation 3.
  EXPECT_NE(update.find(" 00003 n \n"), std::string::npos);
  const auto again = PelTest::open_pdf(out);
  const PelPdfObject form = again->load_object(6);
  EXPECT_EQ(text_of(decode_stream(form.stream, form.dict_text, again.get())), data);
  expect_checks(out);
}

TEST(PageContentUpdate, EmptyContentAndRefusals) {
  const std::string base = PelTest::make_text_document(1).build();
  auto doc = PelTest::open_pdf(base);
  const std::string out =
      text_of(doc->save_multiple_pages_content_incremental_to_bytes({{0, {}}}, {}));
  // Empty data still gives a stream object, with /Length 0 and a lone newline before endstream.
  EXPECT_NE(out.find("<< /Length 0 >>\nstream\n\nendstream\n"), std::string::npos);
  expect_checks(out);

  // With no entry that can be rewritten, the result is empty bytes rather than an update with no
  // objects.
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes({}, {{3, {}}}).empty());
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes({{1, {}}}, {}).empty());
  // Only fallback pages: nothing to rewrite.
  PelTest::PdfWriter fallback;
  fallback.set(1, "<< /Type /Catalog >>");
  fallback.set_stream(2, "", "BT /F1 9 Tf (x) Tj ET");
  fallback.root = 1;
  doc = PelTest::open_pdf(fallback.build());
  ASSERT_EQ(doc->page_count(), 1u);
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes({{0, {}}}, {}).empty());
  // Encrypted documents are not written.
  PelTest::PdfWriter encrypted = PelTest::make_text_document(1);
  encrypted.trailer_extra = "/Encrypt << /Filter /Standard /V 1 /R 2 >>";
  // The encrypted document opens, but saving an update from it yields nothing.
  EXPECT_TRUE(PelTest::open_pdf(encrypted.build())->save_multiple_pages_content_incremental_to_bytes({{0, {}}}, {}).empty());
}

TEST(PageContentUpdate, FileWriter) {
  const auto path = temp_path("target.pdf");
  const std::string base = PelTest::make_text_document(2).build();
  {
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // opened below.
    std::ofstream(path, std::ios::binary) << base;
  }
  // The document was opened from the very file it replaces: it keeps its bytes, and the file
  // afterwards holds the update.
  const auto doc = PelPdfDocument::open_from_file(path.string());
  ASSERT_NE(doc, nullptr);
  const ByteMap page = {{1, PelTest::to_bytes("BT /F1 9 Tf (file) Tj ET")}};
  ASSERT_TRUE(doc->save_multiple_pages_content_incremental(page, path.string(), {}));
  // The document opened from the file still holds the old bytes after the file has been replaced.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(doc->data), 8), "%PDF-1.7");
  EXPECT_EQ(doc->bytes(), base);
  const std::string written = read_file(path);
  // The file must hold exactly what the bytes variant returns for the same map.
  EXPECT_EQ(written, text_of(doc->save_multiple_pages_content_incremental_to_bytes(page, {})));
  EXPECT_EQ(page_content(*PelTest::open_pdf(written), 1), "BT /F1 9 Tf (file) Tj ET");

  // Failures leave an existing file untouched and create nothing.
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental({{7, {}}}, path.string(), {}));
  EXPECT_EQ(read_file(path), written);
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental(page, "", {}));
  const auto missing_folder = temp_path("no_such_folder/out.pdf");
  EXPECT_FALSE(doc->save_multiple_pages_content_incremental(page, missing_folder.string(), {}));
  size_t leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    // Temporary names contain ".pellura-"; none may remain beside the target after the failures
    // above.
    if (entry.path().filename().string().find(".pellura-") != std::string::npos) ++leftovers;
  }
  EXPECT_EQ(leftovers, 0u);
  std::filesystem::remove(path);
}

TEST(PageContentUpdate, ObjectNumbersAtTheLimitAreRefused) {
  // Object 2147483647 in use: the next number would not fit in 32 bits.
  std::string pdf = PelTest::make_text_document(1).build();
  const size_t startxref = pdf.rfind("startxref");
  // The text after "startxref" (9 characters) begins with a newline, which stoll skips before
  // reading the previous section's offset.
  const std::string previous = std::to_string(std::stoll(pdf.substr(startxref + 9)));
  const size_t object = pdf.size();
  pdf += "2147483647 0 obj\n(last)\nendobj\n";
  const size_t xref = pdf.size();
  char entry[32];
  // The new object starts at the old end of the file, so its offset is the size taken before it
  // was appended.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
  // A one-entry subsection for object 2147483647, with /Prev chaining back to the original
  // section.
  pdf += std::string("xref\n2147483647 1\n") + entry + "trailer\n<< /Size 2147483647 /Root 1 0 R /Prev " +
         previous + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const auto doc = PelTest::open_pdf(pdf);
  ASSERT_EQ(doc->max_object_number(), 2147483647);
  // A new stream object would need number 2147483648, which is beyond the largest 32-bit signed
  // value, so nothing is written.
  EXPECT_TRUE(doc->save_multiple_pages_content_incremental_to_bytes({{0, {}}}, {}).empty());
  // Replacing an object that already exists is refused as well.
  EXPECT_TRUE(doc->save_objects_incremental_to_bytes({{3, "3 0 obj\n1\nendobj\n"}}, {}).empty());
}
