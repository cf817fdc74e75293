#include "insert_text/insert.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "insert_text/text_page_worker.h"
#include "pdf/document.h"
#include "pdfium_layer/editor_document.h"
#include "tests/engine/support/poppler_run.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/insert_text/insertion_test_fonts.h"
#include "tests/engine/support/qpdf_check.h"

namespace PelExtract {
namespace {

std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TextInsertItem text_item(const std::string& text, std::array<float, 4> rect) {
  TextInsertItem item;
  item.text = text;
  item.rect = rect;
  return item;
}

// The text of object `number` as the output writes it last: the document written anew holds
// each object once, an incremental update after the document's own bytes.
std::string written_object(const std::string& out, int32_t number) {
  const auto document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(out));
  const auto offset = document->xref_offsets.find(number);
  if (offset == document->xref_offsets.end()) return "";
  const size_t end = out.find("endobj\n", offset->second);
  return end == std::string::npos ? "" : out.substr(offset->second, end + 7 - offset->second);
}

// Whether the output holds the document's own object `number` as the document reads it.
bool kept_as_it_was(PelPdfDocument& document, const std::string& out, int32_t number) {
  const auto written = PelPdfDocument::open_from_bytes(PelTest::to_bytes(out));
  return written->load_object(number).dict_text == document.load_object(number).dict_text;
}

// A complete file of one revision: no update was appended.
bool written_whole(const std::string& out) {
  return out.find("startxref") == out.rfind("startxref") && out.find("/Prev") == std::string::npos;
}

// The inflated data of a Flate stream object text.
std::string inflated_stream(const std::string& object) {
  const size_t start = object.find(">>\nstream\n");
  const size_t end = object.rfind("\nendstream");
  if (start == std::string::npos || end == std::string::npos) return "";
  const std::string data = object.substr(start + 10, end - start - 10);
  std::vector<uint8_t> out(1 << 22);
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK) {
    return "";
  }
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

class TextInsertionTest : public ::testing::Test {
 protected:
  std::shared_ptr<PelPdfDocument> open(const std::string& pdf) {
    return PelPdfDocument::open_from_bytes(PelTest::to_bytes(pdf));
  }
};

TEST_F(TextInsertionTest, NumberingContentsAndIndependentReaders) {
  auto document = open(PelTest::make_text_document(1).build());
  const int32_t m = document->max_object_number() + 1;
  TextInsertRequest request;
  request[0] = {text_item("Hello inserted world", {72, 100, 400, 130})};
  bool whole = false;
  const std::string out = as_text(insert_text_to_pages(document.get(), request, "", {}, 1, &whole));
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(whole);
  EXPECT_TRUE(written_whole(out));
  // One font: objects m..m+4, save m+5, restore m+6, content m+7.
  const std::string type0 = written_object(out, m + 4);
  EXPECT_NE(type0.find("/Subtype /Type0 /BaseFont /AHOVCJ+NimbusSans-Regular-Identity-H"),
            std::string::npos);
  const std::string page = written_object(out, document->page_objects[0]);
  EXPECT_NE(page.find("/Contents [" + std::to_string(m + 5) + " 0 R 5 0 R " +
                      std::to_string(m + 6) + " 0 R " + std::to_string(m + 7) + " 0 R]"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("/F1 3 0 R /AHOVCJ+NimbusSans-Regular " + std::to_string(m + 4) + " 0 R >>"),
            std::string::npos)
      << page;
  const std::string content = inflated_stream(written_object(out, m + 7));
  EXPECT_EQ(content.rfind("q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\nBT\n0.000 0.000 0.000 rg\n"
                          "/AHOVCJ+NimbusSans-Regular 12.000 Tf\n1.0000 0 0.0000 1 72.000 ",
                          0),
            0u)
      << content;
  EXPECT_TRUE(PelTest::qpdf_check(out));
  EXPECT_NE(PelTest::pdf_text(out).find("Hello inserted world"), std::string::npos);

  // pdfium reads it and saves it again with the text.
  PelPdfium::PdfiumEditorDocument editor;
  const std::vector<uint8_t> bytes(out.begin(), out.end());
  ASSERT_EQ(PelPdfium::editor_load_bytes(editor, bytes), nullptr);
  std::vector<uint8_t> saved;
  ASSERT_EQ(PelPdfium::editor_save_to_bytes(editor, saved), nullptr);
  EXPECT_TRUE(PelTest::qpdf_check(as_text(saved)));
  EXPECT_NE(PelTest::pdf_text(as_text(saved)).find("Hello inserted world"), std::string::npos);

  // The same call again builds the same bytes from the cached font set.
  EXPECT_EQ(as_text(insert_text_to_pages(document.get(), request, "", {}, 1)), out);
}

// A document read whole is written anew, its older revisions left behind; a damaged one gets an
// update after its own bytes, so that each reader's own repair decides what the objects nobody
// wrote to read as.
TEST_F(TextInsertionTest, DamagedDocumentsGetAnUpdate) {
  const std::string clean = PelTest::make_text_document(2).build();
  std::string shifted = clean;  // every offset leads to bytes before its object's header
  shifted.insert(clean.find("1 0 obj"), "junk\n");
  PelTest::PdfWriter miscounted = PelTest::make_text_document(2);  // the tree's root says 3
  miscounted.set(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 3 >>");
  PelTest::Revision freeing;  // page 1 draws stream 7, which the newest revision frees
  freeing.free = {7};
  PelTest::PdfWriter fallback;  // no page tree: the text streams stand in for pages
  fallback.set(1, "<< /Type /Catalog >>");
  fallback.set_stream(2, "", "BT /F1 12 Tf 72 700 Td (One) Tj ET");
  fallback.root = 1;
  const struct {
    const char* name;
    std::string pdf;
    bool whole;
  } cases[] = {
      {"clean", clean, true},
      {"older revision", PelTest::append_incremental_update(clean, {{9, "(unused)"}}, 1, 10), true},
      {"a page drawing a freed object", PelTest::append_revision(clean, freeing), false},
      {"a page tree miscounting its pages", miscounted.build(), false},
      {"shifted offsets", shifted, false},
      {"cut before startxref", clean.substr(0, clean.rfind("startxref")), false},
      {"fallback pages", fallback.build(), false},
  };
  for (const auto& c : cases) {
    auto document = open(c.pdf);
    bool whole = !c.whole;
    const std::string out = as_text(insert_text_to_pages(
        document.get(), {{0, {text_item("Inserted", {72, 100, 400, 130})}}}, "", {}, 1, &whole));
    EXPECT_EQ(whole, c.whole) << c.name;
    EXPECT_EQ(out.compare(0, c.pdf.size(), c.pdf) == 0, !c.whole) << c.name;
    // The damage stays for qpdf to report; an object nothing reaches is left behind.
    if (c.whole) {
      EXPECT_TRUE(written_whole(out)) << c.name;
      EXPECT_EQ(out.find("(unused)"), std::string::npos) << c.name;
      EXPECT_TRUE(PelTest::qpdf_check(out)) << c.name;
    }
    EXPECT_NE(PelTest::pdf_text(out, 1).find("Inserted"), std::string::npos) << c.name;
  }
}

TEST_F(TextInsertionTest, PagesInOrderOnWorkersAndProgress) {
  auto document = open(PelTest::make_text_document(4).build());
  const int32_t m = document->max_object_number() + 1;
  TextInsertRequest request;
  request[3] = {text_item("Third", {72, 72, 300, 100})};
  request[0] = {text_item("Zeroth", {72, 72, 300, 100})};
  request[9] = {text_item("No such page", {72, 72, 300, 100})};
  std::atomic<int> calls{0};
  const std::string out = as_text(insert_text_to_pages(
      document.get(), request, "", [&calls](int32_t, int32_t total) {
        EXPECT_EQ(total, 2);
        ++calls;
      }, 0));
  EXPECT_EQ(calls.load(), 2);
  const std::string page0 = written_object(out, document->page_objects[0]);
  const std::string page3 = written_object(out, document->page_objects[3]);
  EXPECT_NE(page0.find(std::to_string(m + 7) + " 0 R]"), std::string::npos);
  EXPECT_NE(page3.find(std::to_string(m + 8) + " 0 R]"), std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(out));
  EXPECT_NE(PelTest::pdf_text(out, 4).find("Third"), std::string::npos);
  EXPECT_NE(PelTest::pdf_text(out, 1).find("Zeroth"), std::string::npos);
}

TEST_F(TextInsertionTest, NothingToInsert) {
  auto document = open(PelTest::make_text_document(1).build());
  EXPECT_TRUE(insert_text_to_pages(nullptr, {{0, {text_item("x", {0, 0, 9, 9})}}}, "", {}, 1).empty());
  EXPECT_TRUE(insert_text_to_pages(document.get(), {}, "", {}, 1).empty());
  EXPECT_TRUE(insert_text_to_pages(document.get(), {{5, {text_item("x", {0, 0, 9, 9})}}}, "", {}, 1).empty());
}

TEST_F(TextInsertionTest, EmptyRectangleStillEmbedsTheFont) {
  auto document = open(PelTest::make_text_document(1).build());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(
      insert_text_to_pages(document.get(), {{0, {text_item("abc", {50, 50, 50, 80})}}}, "", {}, 1));
  EXPECT_NE(written_object(out, m + 4).find("/Type0"), std::string::npos);
  EXPECT_EQ(inflated_stream(written_object(out, m + 7)),
            "q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\nQ\n");
}

TEST_F(TextInsertionTest, FakeBoldAndFitSpacing) {
  // Only the regular face in the caller's directory: bold is drawn by stroking.
  const auto dir = std::filesystem::temp_directory_path() / ("pellura_insert_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(PELLURA_SOURCE_DIR) + "/fonts/NimbusSans-Regular.otf",
                             dir / "regular.otf", std::filesystem::copy_options::overwrite_existing);
  auto document = open(PelTest::make_text_document(1).build());
  const int32_t m = document->max_object_number() + 1;
  TextInsertItem bold = text_item("Bold", {72, 72, 300, 100});
  bold.bold = true;
  const std::string out =
      as_text(insert_text_to_pages(document.get(), {{0, {bold}}}, dir.string(), {}, 1));
  const std::string content = inflated_stream(written_object(out, m + 7));
  EXPECT_NE(content.find("rg\n2 Tr\n0.000 0.000 0.000 RG\n0.3600 w\n"), std::string::npos) << content;
  EXPECT_NE(content.find("0 Tr\nET\n"), std::string::npos);

  // A 10-point line far wider than its 20-unit box keeps its size and is compressed.
  TextInsertItem wide = text_item("A rather long line of text", {72, 72, 92, 100});
  wide.size = 10;
  const std::string fitted = as_text(
      insert_text_to_pages_fit_spacing(document.get(), {{0, {wide}}}, dir.string(), {}, 1));
  const std::string fitted_content = inflated_stream(written_object(fitted, m + 7));
  EXPECT_NE(fitted_content.find(" 10.000 Tf\n0.1"), std::string::npos) << fitted_content;
  const std::string shrunk = as_text(insert_text_to_pages(document.get(), {{0, {wide}}}, dir.string(), {}, 1));
  const std::string shrunk_content = inflated_stream(written_object(shrunk, m + 7));
  EXPECT_NE(shrunk_content.find("Tf\n1.0000 0 0.0000 1 72.000 "), std::string::npos) << shrunk_content;
  EXPECT_EQ(shrunk_content.find(" 10.000 Tf"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(TextInsertionTest, FontResourcesInIndirectAndInheritedDictionaries) {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /ProcSet [/PDF] >> >>");
  writer.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 9 0 R >>");
  writer.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  writer.set(9, "<< /Font 11 0 R >>");
  writer.set(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  writer.set(11, "<< /F1 10 0 R >>");
  writer.root = 1;
  auto document = open(writer.build());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(insert_text_to_pages(
      document.get(), {{0, {text_item("One", {72, 72, 300, 100})}}, {1, {text_item("Two", {72, 72, 300, 100})}}},
      "", {}, 1));
  const std::string font = "/AHOVCJ+NimbusSans-Regular " + std::to_string(m + 4) + " 0 R";
  // Values keep the form the input gave them: the page that names its resources by reference
  // keeps the reference, and so do its resources, whose font dictionary object takes the new
  // font. A page that inherits its resources gets resources of its own, copied from what it read;
  // the page tree stays as it was.
  EXPECT_TRUE(kept_as_it_was(*document, out, 2));
  EXPECT_EQ(written_object(out, 9), "9 0 obj\n<< /Font 11 0 R >>\nendobj\n");
  EXPECT_NE(written_object(out, 3).find("/Resources 9 0 R"), std::string::npos);
  EXPECT_EQ(written_object(out, 11), "11 0 obj\n<< /F1 10 0 R " + font + " >>\nendobj\n");
  EXPECT_NE(written_object(out, 4)
                .find("/Resources << /ProcSet [/PDF] /Font << " + font + " >> >>"),
            std::string::npos);
  // Pages without /Contents get the new stream alone.
  EXPECT_NE(written_object(out, 4).find("/Contents " + std::to_string(m + 8) + " 0 R "),
            std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(out));
  EXPECT_NE(PelTest::pdf_text(out, 2).find("Two"), std::string::npos);
}

TEST_F(TextInsertionTest, FontsGoIntoThePagesOwnResourcesAndFontKeys) {
  // Names of the same spelling inside nested values come first: a popup annotation's /Parent, a
  // graphics state's /Font.
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  writer.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  writer.set(4, "<< /Type /Page /Annots [<< /Subtype /Popup /Parent 6 0 R >>] /Parent 2 0 R "
                "/MediaBox [0 0 612 792] /Resources << /ExtGState << /GS1 << /Font [3 0 R 12] >> >> "
                "/Font << /F1 3 0 R >> >> /Contents 5 0 R >>");
  writer.set_stream(5, "", "BT /F1 12 Tf 72 720 Td (Existing) Tj ET");
  writer.set(6, "<< /Subtype /Text /Rect [0 0 9 9] >>");
  writer.root = 1;
  auto document = open(writer.build());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(
      insert_text_to_pages(document.get(), {{0, {text_item("Inserted", {72, 72, 300, 100})}}}, "", {}, 1));
  const std::string page = written_object(out, 4);
  EXPECT_NE(page.find("/Font << /F1 3 0 R /AHOVCJ+NimbusSans-Regular " + std::to_string(m + 4) +
                      " 0 R >> >>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("/Font", page.find("/Font << /F1") + 1), std::string::npos) << page;
  EXPECT_TRUE(kept_as_it_was(*document, out, 6));
  EXPECT_TRUE(PelTest::qpdf_check(out));
  const std::string text = PelTest::pdf_text(out);
  EXPECT_NE(text.find("Existing"), std::string::npos);
  EXPECT_NE(text.find("Inserted"), std::string::npos);
}

TEST_F(TextInsertionTest, ReferencesTooLargeForObjectNumbersAreLeftAlone) {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 99999999999 0 R "
                "/Contents null >>");
  writer.root = 1;
  auto document = open(writer.build());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(
      insert_text_to_pages(document.get(), {{0, {text_item("Safe", {72, 72, 300, 100})}}}, "", {}, 1));
  const std::string page = written_object(out, 3);
  // Neither value can be read: the page gets a /Contents and /Resources of its own.
  EXPECT_NE(page.find("/Contents " + std::to_string(m + 7) + " 0 R /Resources << /Font << "),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("99999999999"), std::string::npos) << page;
}

TEST_F(TextInsertionTest, TrueTypeFontIsEmbeddedWhole) {
  const auto dir = std::filesystem::temp_directory_path() / ("pellura_ttf_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string command = "python3 '" PELLURA_SOURCE_DIR "/tests/engine/insert_text/otf_to_ttf.py' '" +
                              PelTest::builtin_font_path("NimbusSans-Regular") + "' '" +
                              (dir / "sans.ttf").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto ttf_size = std::filesystem::file_size(dir / "sans.ttf");
  auto document = open(PelTest::make_text_document(1).build());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(insert_text_to_pages(
      document.get(), {{0, {text_item("TrueType text", {72, 72, 300, 100})}}}, dir.string(), {}, 1));
  EXPECT_NE(written_object(out, m).find(" /Length1 " + std::to_string(ttf_size) + " "),
            std::string::npos);
  EXPECT_NE(written_object(out, m + 2).find(" /CIDToGIDMap /Identity >>"),
            std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(out));
  EXPECT_NE(PelTest::pdf_text(out).find("TrueType text"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(TextInsertionTest, RightToLeftLinesAlignRight) {
  auto document = open(PelTest::make_text_document(1).build());
  const int32_t m = document->max_object_number() + 1;
  // Hebrew letters: the font has no glyph for them, but the line is still set right-to-left.
  const std::string out = as_text(insert_text_to_pages(
      document.get(), {{0, {text_item("\xD7\x90\xD7\x91", {72, 72, 300, 100})}}}, "", {}, 1));
  const std::string content = inflated_stream(written_object(out, m + 7));
  const size_t tm = content.find(" Tm\n");
  ASSERT_NE(tm, std::string::npos) << content;
  const size_t line_start = content.rfind('\n', tm) + 1;
  float h = 0, skew = 0, x = 0, y = 0;
  ASSERT_EQ(std::sscanf(content.c_str() + line_start, "%f 0 %f 1 %f %f", &h, &skew, &x, &y), 4);
  EXPECT_GT(x, 72.0f);
  EXPECT_LT(x, 300.0f);
  // Both letters are drawn with the missing glyph, which extracts as U+FFFD; each carries its
  // own letter as ActualText (bet, drawn first, is the leftmost).
  EXPECT_LT(content.find("/Span << /ActualText <FEFF05D1> >> BDC\n"),
            content.find("/Span << /ActualText <FEFF05D0> >> BDC\n"));
  EXPECT_NE(content.find("<0000> Tj\nEMC\n/Span << /ActualText <FEFF05D0> >> BDC\n"),
            std::string::npos)
      << content;
  const std::string cmap = inflated_stream(written_object(out, m + 3));
  EXPECT_NE(cmap.find("<0000> <FFFD>\n"), std::string::npos) << cmap;
}

TEST(TextPageWorker, CommasBecomePoints) {
  std::string line = "1,5 0 0,25 1 Tm";
  replace_commas_with_points(line);
  EXPECT_EQ(line, "1.5 0 0.25 1 Tm");
}

}  // namespace
}  // namespace PelExtract
