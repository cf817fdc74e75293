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

// The text of object `number` written in the update (after the original bytes).
std::string updated_object(const std::string& out, size_t original_size, int32_t number) {
  const std::string header = "\n" + std::to_string(number) + " 0 obj\n";
  const size_t start = out.find(header, original_size - 1);
  if (start == std::string::npos) return "";
  const size_t end = out.find("endobj\n", start);
  return out.substr(start + 1, end + 7 - start - 1);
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
  const std::string original(document->bytes());
  TextInsertRequest request;
  request[0] = {text_item("Hello inserted world", {72, 100, 400, 130})};
  const std::string out = as_text(insert_text_to_pages(document.get(), request, "", {}, 1));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.compare(0, original.size(), original), 0);
  // One font: objects m..m+4, save m+5, restore m+6, content m+7.
  const std::string type0 = updated_object(out, original.size(), m + 4);
  EXPECT_NE(type0.find("/Subtype /Type0 /BaseFont /AHOVCJ+NimbusSans-Regular-Identity-H"),
            std::string::npos);
  const std::string page = updated_object(out, original.size(), document->page_objects[0]);
  EXPECT_NE(page.find("/Contents [" + std::to_string(m + 5) + " 0 R 5 0 R " +
                      std::to_string(m + 6) + " 0 R " + std::to_string(m + 7) + " 0 R]"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("/F1 3 0 R /AHOVCJ+NimbusSans-Regular " + std::to_string(m + 4) + " 0 R >>"),
            std::string::npos)
      << page;
  const std::string content = inflated_stream(updated_object(out, original.size(), m + 7));
  EXPECT_EQ(content.rfind("q\n0 Tc 0 Tw 100 Tz 0 TL 0 Tr 0 Ts\nBT\n0.000 0.000 0.000 rg\n"
                          "/AHOVCJ+NimbusSans-Regular 12.000 Tf\n1.0000 0 0.0000 1 72.000 ",
                          0),
            0u)
      << content;
  EXPECT_TRUE(PelTest::qpdf_check(out));
  EXPECT_NE(PelTest::pdf_text(out).find("Hello inserted world"), std::string::npos);

  // pdfium re-saves it as a complete file that still carries the text.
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

TEST_F(TextInsertionTest, PagesInOrderOnWorkersAndProgress) {
  auto document = open(PelTest::make_text_document(4).build());
  const int32_t m = document->max_object_number() + 1;
  const std::string original(document->bytes());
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
  const std::string page0 = updated_object(out, original.size(), document->page_objects[0]);
  const std::string page3 = updated_object(out, original.size(), document->page_objects[3]);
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
  const std::string original(document->bytes());
  const std::string out = as_text(
      insert_text_to_pages(document.get(), {{0, {text_item("abc", {50, 50, 50, 80})}}}, "", {}, 1));
  EXPECT_NE(updated_object(out, original.size(), m + 4).find("/Type0"), std::string::npos);
  EXPECT_EQ(inflated_stream(updated_object(out, original.size(), m + 7)),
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
  const std::string original(document->bytes());
  TextInsertItem bold = text_item("Bold", {72, 72, 300, 100});
  bold.bold = true;
  const std::string out =
      as_text(insert_text_to_pages(document.get(), {{0, {bold}}}, dir.string(), {}, 1));
  const std::string content = inflated_stream(updated_object(out, original.size(), m + 7));
  EXPECT_NE(content.find("rg\n2 Tr\n0.000 0.000 0.000 RG\n0.3600 w\n"), std::string::npos) << content;
  EXPECT_NE(content.find("0 Tr\nET\n"), std::string::npos);

  // A 10-point line far wider than its 20-unit box keeps its size and is compressed.
  TextInsertItem wide = text_item("A rather long line of text", {72, 72, 92, 100});
  wide.size = 10;
  const std::string fitted = as_text(
      insert_text_to_pages_fit_spacing(document.get(), {{0, {wide}}}, dir.string(), {}, 1));
  const std::string fitted_content = inflated_stream(updated_object(fitted, original.size(), m + 7));
  EXPECT_NE(fitted_content.find(" 10.000 Tf\n0.1"), std::string::npos) << fitted_content;
  const std::string shrunk = as_text(insert_text_to_pages(document.get(), {{0, {wide}}}, dir.string(), {}, 1));
  const std::string shrunk_content = inflated_stream(updated_object(shrunk, original.size(), m + 7));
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
  const std::string original(document->bytes());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(insert_text_to_pages(
      document.get(), {{0, {text_item("One", {72, 72, 300, 100})}}, {1, {text_item("Two", {72, 72, 300, 100})}}},
      "", {}, 1));
  const std::string font = "/AHOVCJ+NimbusSans-Regular " + std::to_string(m + 4) + " 0 R";
  // Each page gets resources of its own, copied from what it read (by reference, inherited);
  // the shared objects stay as they are for the pages not written.
  for (const int32_t shared : {2, 9, 11}) EXPECT_EQ(updated_object(out, original.size(), shared), "");
  EXPECT_NE(updated_object(out, original.size(), 3)
                .find("/Resources << /Font << /F1 10 0 R " + font + " >> >>"),
            std::string::npos);
  EXPECT_NE(updated_object(out, original.size(), 4)
                .find("/Resources << /ProcSet [/PDF] /Font << " + font + " >> >>"),
            std::string::npos);
  // Pages without /Contents get the new stream alone.
  EXPECT_NE(updated_object(out, original.size(), 4).find("/Contents " + std::to_string(m + 8) + " 0 R "),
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
  const std::string original(document->bytes());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(
      insert_text_to_pages(document.get(), {{0, {text_item("Inserted", {72, 72, 300, 100})}}}, "", {}, 1));
  const std::string page = updated_object(out, original.size(), 4);
  EXPECT_NE(page.find("/Font << /F1 3 0 R /AHOVCJ+NimbusSans-Regular " + std::to_string(m + 4) +
                      " 0 R >> >>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("/Font", page.find("/Font << /F1") + 1), std::string::npos) << page;
  EXPECT_EQ(updated_object(out, original.size(), 6), "");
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
  const std::string original(document->bytes());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(
      insert_text_to_pages(document.get(), {{0, {text_item("Safe", {72, 72, 300, 100})}}}, "", {}, 1));
  const std::string page = updated_object(out, original.size(), 3);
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
  const std::string original(document->bytes());
  const int32_t m = document->max_object_number() + 1;
  const std::string out = as_text(insert_text_to_pages(
      document.get(), {{0, {text_item("TrueType text", {72, 72, 300, 100})}}}, dir.string(), {}, 1));
  EXPECT_NE(updated_object(out, original.size(), m).find(" /Length1 " + std::to_string(ttf_size) + " >>"),
            std::string::npos);
  EXPECT_NE(updated_object(out, original.size(), m + 2).find(" /CIDToGIDMap /Identity >>"),
            std::string::npos);
  EXPECT_TRUE(PelTest::qpdf_check(out));
  EXPECT_NE(PelTest::pdf_text(out).find("TrueType text"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(TextInsertionTest, RightToLeftLinesAlignRight) {
  auto document = open(PelTest::make_text_document(1).build());
  const std::string original(document->bytes());
  const int32_t m = document->max_object_number() + 1;
  // Hebrew letters: the font has no glyph for them, but the line is still set right-to-left.
  const std::string out = as_text(insert_text_to_pages(
      document.get(), {{0, {text_item("\xD7\x90\xD7\x91", {72, 72, 300, 100})}}}, "", {}, 1));
  const std::string content = inflated_stream(updated_object(out, original.size(), m + 7));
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
  const std::string cmap = inflated_stream(updated_object(out, original.size(), m + 3));
  EXPECT_NE(cmap.find("<0000> <FFFD>\n"), std::string::npos) << cmap;
}

TEST(TextPageWorker, CommasBecomePoints) {
  std::string line = "1,5 0 0,25 1 Tm";
  replace_commas_with_points(line);
  EXPECT_EQ(line, "1.5 0 0.25 1 Tm");
}

}  // namespace
}  // namespace PelExtract
