#include "pdf_fonts/page_font_widths.h"

#include <gtest/gtest.h>

#include <map>

#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/freetype_measure.h"
#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

using PelFontTest::FontDocumentSpec;
using PelFontTest::estimates;
using PelFontTest::make_font_document;
using PelFontTest::sorted;

// Widths of font /F1 in a one-page document holding `objects`, the font being object 100.
std::map<int32_t, float> widths_of_font(const std::map<int, std::string>& objects,
                                        const std::map<int, std::string>& streams = {}) {
  auto document = make_font_document({"/F1 100 0 R", objects, streams, 1});
  const FontWidthMaps maps = collect_page_font_widths(*document, 0);
  EXPECT_EQ(maps.count("F1"), 1u);
  return maps.count("F1") ? sorted(maps.at("F1")) : std::map<int32_t, float>{};
}

TEST(PageFontWidths, SimpleFonts) {
  // A declared width of 0 stays 0: renderers draw the glyph over the next one.
  auto expected = estimates("Helvetica-Oblique", 32, 34);
  expected[32] = 0.25f;
  expected[33] = 0.0f;
  expected[34] = 0.5f;
  expected[kItalicWidthKey] = 1.0f;
  expected[kDefaultWidthKey] = 0.0f;  // codes the array leaves out: no /MissingWidth
  EXPECT_EQ(widths_of_font({{100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique "
                                   "/FirstChar 32 /LastChar 34 /Widths [250 0 500] >>"}}),
            expected);

  // Without /FirstChar and /LastChar the /Widths are not read; every code gets an estimate.
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /TrueType /BaseFont /Times-Roman /Widths [100] >>"}}),
            estimates("Times-Roman", 0, 255));

  expected = estimates("ABC", 0, 255);
  expected[kDefaultWidthKey] = 0.25f;
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type1 /BaseFont /ABC /FontDescriptor 101 0 R >>"},
                            {101, "<< /Type /FontDescriptor /MissingWidth 250 >>"}}),
            expected);
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type1 /BaseFont /ABC /FontDescriptor 101 0 R >>"},
                            {101, "<< /Type /FontDescriptor /MissingWidth 0 >>"}}),
            estimates("ABC", 0, 255));

  // A font object that does not exist reads as an empty simple font.
  EXPECT_EQ(widths_of_font({}), estimates("", 0, 255));
}

TEST(PageFontWidths, Type3Fonts) {
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                                  "/FirstChar 65 /LastChar 66 /Widths [500 -250] >>"}}),
            (std::map<int32_t, float>{{-1, 0.0f}, {65, 0.5f}, {66, -0.25f}}));
  // Without /FirstChar only code 0 is read.
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] "
                                  "/Widths [70 80] >>"}}),
            (std::map<int32_t, float>{{-1, 0.0f}, {0, 0.7f}}));
}

TEST(PageFontWidths, CompositeFonts) {
  const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /Foo-Italic "
                            "/Encoding /Identity-H /DescendantFonts [101 0 R] >>";
  EXPECT_EQ(widths_of_font({{100, type0}, {101, "<< /Subtype /CIDFontType2 /W [1 [500 600]] >>"}}),
            (std::map<int32_t, float>{{-1, 1.0f}, {1, 0.5f}, {2, 0.6f}}));
  EXPECT_EQ(widths_of_font({{100, type0}, {101, "<< /Subtype /CIDFontType2 /DW 0 /W [1 [500]] >>"}}),
            (std::map<int32_t, float>{{-1, 0.0f}, {1, 0.5f}}));
  EXPECT_EQ(widths_of_font({{100, type0}, {101, "<< /Subtype /CIDFontType2 /DW 500 >>"}}),
            (std::map<int32_t, float>{{-1, 0.5f}}));
  // The composite path without /Subtype, recognised by its encoding; no descendant, no estimates.
  EXPECT_EQ(widths_of_font({{100, "<< /Type /Font /Encoding /Identity-H /BaseFont /Arial >>"}}),
            (std::map<int32_t, float>{}));
  // A /W range far beyond the CID space is clamped, not expanded to billions of entries.
  EXPECT_EQ(widths_of_font({{100, type0}, {101, "<< /DW 1000 /W [0 2147483647 500] >>"}}).size(),
            65537u);
}

TEST(PageFontWidths, NumbersKeptAsObjectsAreTheirNumbers) {
  // Writers may keep any number as an object of its own; it is that number, never the object's
  // number or nothing (the glyphs after it would be placed wrongly).
  const std::map<int, std::string> numbers = {{7, "2000"}, {8, " 65 "}, {9, "66"}, {10, "250"}};
  auto objects = numbers;
  objects[100] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 8 0 R "
                 "/LastChar 9 0 R /Widths [7 0 R 10 0 R] >>";
  std::map<int32_t, float> widths = widths_of_font(objects);
  EXPECT_FLOAT_EQ(widths[65], 2.0f);
  EXPECT_FLOAT_EQ(widths[66], 0.25f);
  EXPECT_EQ(widths.count(67), 0u);
  // The /Widths array itself kept as an object, its entries by reference again.
  objects[100] = "<< /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 66 /Widths 11 0 R >>";
  objects[11] = "[7 0 R 500]";
  widths = widths_of_font(objects);
  EXPECT_FLOAT_EQ(widths[65], 2.0f);
  EXPECT_FLOAT_EQ(widths[66], 0.5f);

  // /W with a reference inside a list ("issue7855.pdf": [0 [506 19 0 R 306]]) and as a range's
  // width, /DW by reference.
  const std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont /Foo "
                            "/Encoding /Identity-H /DescendantFonts [101 0 R] >>";
  objects = numbers;
  objects[19] = "617";
  objects[100] = type0;
  objects[101] = "<< /Subtype /CIDFontType2 /DW 10 0 R /W [0 [506 19 0 R 306] 5 6 7 0 R] >>";
  EXPECT_EQ(widths_of_font(objects),
            (std::map<int32_t, float>{
                {-1, 0.25f}, {0, 0.506f}, {1, 0.617f}, {2, 0.306f}, {5, 2.0f}, {6, 2.0f}}));
}

TEST(PageFontWidths, NonIdentityCMapsKeyWidthsAndW2ByCode) {
  // 90ms-RKSJ-V (through its base 90ms-RKSJ-H): "A" is CID 264, hiragana a (82A0) CID 843.
  FontDocumentSpec spec;
  spec.font_resources = "/F1 100 0 R";
  spec.objects = {{100, "<< /Subtype /Type0 /Encoding /90ms-RKSJ-V /DescendantFonts [101 0 R] >>"},
                  {101, "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                        "/Supplement 6 >> /W [264 [500] 843 [250]] /W2 [843 [-600 400 850]] >>"}};
  auto document = make_font_document(spec);
  const FontWidthMaps widths = collect_page_font_widths(*document, 0);
  const FontW2Maps w2 = collect_page_font_w2_metrics(*document, 0);
  ASSERT_TRUE(widths.count("F1") && w2.count("F1"));
  const CodeWidthMap& w = *widths.at("F1");
  EXPECT_FLOAT_EQ(w.at(-1), 1.0f);
  EXPECT_FLOAT_EQ(w.at(0x41), 0.5f);
  EXPECT_FLOAT_EQ(w.at(0x82A0), 0.25f);
  EXPECT_EQ(w.count(264) + w.count(843), 0u);  // no code of the CMap has these values
  const PelW2Metrics& a = w2.at("F1")->at(0x82A0);
  EXPECT_FLOAT_EQ(a.w1y, -0.6f);
  EXPECT_FLOAT_EQ(a.vx, 0.4f);
  EXPECT_FLOAT_EQ(a.vy, 0.85f);
  EXPECT_EQ(w2.at("F1")->size(), 1u);

  // An embedded cidrange leads codes 41..43 to CIDs 3..5; /W gives CID 4 by its code, /DW the
  // others, whatever the program's advances.
  const std::string cmap =
      "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <41> <43> 3 endcidrange";
  for (const bool with_w : {false, true}) {
    std::map<int32_t, float> expected = {{-1, 1.0f}};
    if (with_w) expected[0x42] = 0.123f;
    EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type0 /Encoding 104 0 R /DescendantFonts [101 0 R] >>"},
                              {101, std::string("<< /Subtype /CIDFontType2 /CIDToGIDMap /Identity ") +
                                        (with_w ? "/W [4 [123]] " : "") + "/FontDescriptor 103 0 R >>"},
                              {103, "<< /Type /FontDescriptor /FontFile2 102 0 R >>"}},
                             {{102, PelFontTest::read_fixture("two_cmaps.ttf")}, {104, cmap}}),
              expected)
        << with_w;
  }
}

TEST(PageFontWidths, HugeFirstAndLastCharStayDefined) {
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type1 /BaseFont /X /FirstChar 1e300 "
                                  "/LastChar -1e300 /Widths [500] >>"}}),
            (std::map<int32_t, float>{}));
  // Codes past the end of the short array take /MissingWidth, 0 without a descriptor.
  const std::map<int32_t, float> expected = {{kDefaultWidthKey, 0.0f}, {0, 0.5f}, {1, 0.6f}};
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type1 /BaseFont /X /FirstChar 0 "
                                  "/LastChar 99999999999 /Widths [500 600] >>"}}),
            expected);
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type3 /FirstChar -5e300 /LastChar 5e300 "
                                  "/Widths [500 600] >>"}}),
            (std::map<int32_t, float>{{-1, 0.0f}, {0, 500.0f}}));
}

TEST(PageFontWidths, DeclaredWidthsStandAndProgramsFillTheRest) {
  // Code 65 is declared 0 wide and stays so; code 66's negative entry is left to the program;
  // codes outside FirstChar..LastChar take /MissingWidth (0 here), not the program's widths.
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /TrueType /BaseFont /ABCDEF+Pel /FirstChar 65 "
                                  "/LastChar 66 /Widths [0 -5] /FontDescriptor 101 0 R >>"},
                            {101, "<< /Type /FontDescriptor /FontFile2 102 0 R >>"}},
                           {{102, PelFontTest::read_fixture("two_cmaps.ttf")}}),
            (std::map<int32_t, float>{{kDefaultWidthKey, 0.0f}, {65, 0.0f}, {66, 0.7f}}));

  // Composite: /W gives code 1 its width, /DW (1000 when absent) every other; the program's
  // advances are not read.
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [101 0 R] >>"},
                            {101, "<< /Subtype /CIDFontType2 /W [1 [123] 2 [0]] /CIDToGIDMap /Identity "
                                  "/FontDescriptor 103 0 R >>"},
                            {103, "<< /Type /FontDescriptor /FontFile2 102 0 R >>"}},
                           {{102, PelFontTest::read_fixture("two_cmaps.ttf")}}),
            (std::map<int32_t, float>{{-1, 1.0f}, {1, 0.123f}, {2, 0.0f}}));
}

// The program is measured for the listed codes only, whose widths are kept, and not read when the
// array gives each of them a width: the widths are those a measure of every code would leave.
TEST(PageFontWidths, ProgramsAreMeasuredForTheListedCodesOnly) {
  const std::map<int, std::string> program = {{102, PelFontTest::read_fixture("two_cmaps.ttf")}};
  const std::string descriptor = "<< /Type /FontDescriptor /FontFile2 102 0 R >>";
  uint64_t before = font_program_measurement_count();
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /TrueType /BaseFont /ABCDEF+Pel /FirstChar 65 "
                                  "/LastChar 66 /Widths [250 300] /FontDescriptor 101 0 R >>"},
                            {101, descriptor}},
                           program),
            (std::map<int32_t, float>{{kDefaultWidthKey, 0.0f}, {65, 0.25f}, {66, 0.3f}}));
  EXPECT_EQ(font_program_measurement_count(), before);
  before = font_program_measurement_count();
  EXPECT_EQ(widths_of_font({{100, "<< /Subtype /TrueType /BaseFont /ABCDEF+Pel /FirstChar 66 "
                                  "/LastChar 67 /Widths [-5 300] /FontDescriptor 101 0 R >>"},
                            {101, descriptor}},
                           program),
            (std::map<int32_t, float>{{kDefaultWidthKey, 0.0f}, {66, 0.7f}, {67, 0.3f}}));
  EXPECT_EQ(font_program_measurement_count(), before + 1);
}

TEST(PageFontWidths, SharedFontIsBuiltAndMeasuredOncePerDocument) {
  FontDocumentSpec spec;
  spec.font_resources = "/F1 100 0 R /F2 100 0 R /F3 104 0 R";
  spec.objects = {{100, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [101 0 R] >>"},
                  {101, "<< /Subtype /CIDFontType2 /W2 [1 [-1000 500 880]] /FontDescriptor 103 0 R >>"},
                  {103, "<< /Type /FontDescriptor /FontFile2 102 0 R >>"},
                  {104, "<< /Subtype /Type1 /BaseFont /Helvetica >>"}};
  spec.font_streams = {{102, PelFontTest::read_fixture("two_cmaps.ttf")}};
  spec.page_count = 3;
  auto document = make_font_document(spec);

  // The shipped substitute of Helvetica, which gives no /Widths (measured once per process, so
  // here unless an earlier test did); the composite font's descendant declares its widths.
  const uint64_t before = font_program_measurement_count();
  const FontWidthMaps first = collect_page_font_widths(*document, 0);
  const uint64_t measured = font_program_measurement_count();
  EXPECT_LE(measured, before + 1);
  EXPECT_EQ(first.at("F1"), first.at("F2"));  // one shared map, not equal copies
  for (int32_t page = 1; page < 3; ++page) {
    const FontWidthMaps again = collect_page_font_widths(*document, page);
    EXPECT_EQ(again.at("F1"), first.at("F1"));
    EXPECT_EQ(again.at("F3"), first.at("F3"));
    const FontW2Maps w2 = collect_page_font_w2_metrics(*document, page);
    ASSERT_EQ(w2.size(), 2u);  // F1 and F2; the simple font has none
    EXPECT_FLOAT_EQ(w2.at("F2")->at(1).vy, 0.88f);
  }
  EXPECT_EQ(font_program_measurement_count(), measured);

  EXPECT_TRUE(collect_page_font_widths(*document, 3).empty());
  EXPECT_TRUE(collect_page_font_w2_metrics(*document, -1).empty());
}

}  // namespace
}  // namespace PelExtract
