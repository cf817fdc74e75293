/*
 * Tests the per-page vertical metrics of fonts. Ascent and descent are checked as fractions of the
 * em, taken from descriptor thousandths, a Type3 box or an embedded program. Also checked: the
 * base name with its subset prefix removed, the style flags, the writing mode, one measurement per
 * program per document, and standard-font substitutes that open from any working directory.
 * metrics_of_font builds a one-page document whose page lists /F1 as object 100.
 */
#include "pdf_fonts/page_font_vertical_metrics.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "pdf_fonts/freetype_measure.h"
#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

using PelFontTest::FontDocumentSpec;
using PelFontTest::make_font_document;

// If F1 is missing, the EXPECT records the failure and default metrics are returned, so the
// caller's checks still run.
PelFontVerticalMetrics metrics_of_font(const std::map<int, std::string>& objects,
                                       const std::map<int, std::string>& streams = {}) {
  auto document = make_font_document({"/F1 100 0 R", objects, streams, 1});
  const FontVerticalMetricsMap maps = collect_page_font_vertical_metrics(*document, 0);
  EXPECT_EQ(maps.count("F1"), 1u);
  return maps.count("F1") ? maps.at("F1") : PelFontVerticalMetrics{};
}

// The descriptor is always object 101, which each test supplies.
std::string font_with_descriptor(const std::string& base_name) {
  return "<< /Type /Font /Subtype /TrueType /BaseFont /" + base_name + " /FontDescriptor 101 0 R >>";
}

TEST(PageFontVerticalMetrics, DescriptorValuesAndStyle) {
  const PelFontVerticalMetrics arial = metrics_of_font(
      {{100, font_with_descriptor("ABCDEF+Arial-BoldMT")},
       {101, "<< /Type /FontDescriptor /Ascent 905 /Descent -212 /Flags 32 /FontWeight 400 >>"}});
  // 905 thousandths give 0.905.
  EXPECT_FLOAT_EQ(arial.ascent, 0.905f);
  EXPECT_FLOAT_EQ(arial.descent, -0.212f);
  // The "ABCDEF+" subset prefix is removed.
  EXPECT_EQ(arial.base_name, "Arial-BoldMT");
  EXPECT_EQ(arial.flags, 32);
  // Neither weight 400 nor flag 32 (Nonsymbolic in the PDF flag bits) marks bold, so bold here
  // comes from "Bold" in the name.
  EXPECT_TRUE(arial.bold);
  EXPECT_FALSE(arial.italic || arial.serif || arial.monospace);

  // A positive descent 212 becomes -0.212. Ascent 5000 is clamped to 3.0, and ascent 5 is replaced
  // by 0.8. Flag 262144 (ForceBold) gives bold, 64 italic and 1 monospace. Weight 700 is bold but
  // 699 is not. Every "Foo" case expects serif although none sets the Serif bit.
  const struct {
    const char* descriptor;
    float ascent, descent;
    bool bold, italic, monospace;
  } cases[] = {
      {"/Ascent 800 /Descent 212", 0.8f, -0.212f, false, false, false},
      {"/Ascent 5000 /Descent -200", 3.0f, -0.2f, false, false, false},
      {"/Ascent 5 /Descent -200", 0.8f, -0.2f, false, false, false},
      {"/Ascent 700 /Descent -200 /Flags 262144", 0.7f, -0.2f, true, false, false},
      {"/Ascent 700 /Descent -200 /Flags 64", 0.7f, -0.2f, false, true, false},
      {"/Ascent 700 /Descent -200 /Flags 1", 0.7f, -0.2f, false, false, true},
      {"/Ascent 700 /Descent -200 /FontWeight 700", 0.7f, -0.2f, true, false, false},
      {"/Ascent 700 /Descent -200 /FontWeight 699", 0.7f, -0.2f, false, false, false},
      // Out-of-range numbers are clamped: /Flags to 0x7fffffff (every flag bit set).
      {"/Ascent 700 /Descent -200 /Flags 1e300 /FontWeight -1e300", 0.7f, -0.2f, true, true, true},
      {"/Ascent 700 /Descent -200 /Flags -1e300 /FontWeight 1e300", 0.7f, -0.2f, true, false, false},
  };
  for (const auto& c : cases) {
    const PelFontVerticalMetrics m = metrics_of_font(
        {{100, font_with_descriptor("Foo")},
         {101, std::string("<< /Type /FontDescriptor ") + c.descriptor + " >>"}});
    EXPECT_FLOAT_EQ(m.ascent, c.ascent) << c.descriptor;
    EXPECT_FLOAT_EQ(m.descent, c.descent) << c.descriptor;
    EXPECT_EQ(m.bold, c.bold) << c.descriptor;
    EXPECT_EQ(m.italic, c.italic) << c.descriptor;
    EXPECT_EQ(m.monospace, c.monospace) << c.descriptor;
    EXPECT_TRUE(m.serif) << c.descriptor;
  }
}

// Each value is the box edge times the matrix scale: 800 × 0.001 = 0.8 and -200 × 0.001 = -0.2. A
// box bottom of 0 still gives -0.2. With no matrix, 800 and -200 are clamped to ±3.0.
TEST(PageFontVerticalMetrics, Type3GlyphBox) {
  const struct {
    const char* font;
    float ascent, descent;
  } cases[] = {
      {"/FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 -200 1000 800]", 0.8f, -0.2f},
      {"/FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100]", 1.0f, -0.2f},
      {"/FontBBox [0 -200 1000 800]", 3.0f, -3.0f},  // identity matrix: thousandths are clamped
  };
  for (const auto& c : cases) {
    const PelFontVerticalMetrics m =
        metrics_of_font({{100, std::string("<< /Subtype /Type3 ") + c.font + " >>"}});
    EXPECT_FLOAT_EQ(m.ascent, c.ascent) << c.font;
    EXPECT_FLOAT_EQ(m.descent, c.descent) << c.font;
  }
}

TEST(PageFontVerticalMetrics, WritingMode) {
  const struct {
    const char* encoding;
    int32_t vertical;
  } cases[] = {{"/Identity-V", 1}, {"/Identity-H", 0}, {"/UniJIS-UCS2-V", 1}, {"101 0 R", 0}};
  for (const auto& c : cases) {
    const PelFontVerticalMetrics m = metrics_of_font(
        {{100, std::string("<< /Subtype /Type0 /BaseFont /X /Encoding ") + c.encoding + " >>"},
         {101, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding >>"}});
    EXPECT_EQ(m.vertical, c.vertical) << c.encoding;
  }
}

TEST(PageFontVerticalMetrics, EmbeddedProgramMeasuredOncePerDocument) {
  FontDocumentSpec spec;
  spec.font_resources = "/F1 100 0 R";
  spec.objects = {{100, font_with_descriptor("ABCDEF+PelTest")},
                  {101, "<< /Type /FontDescriptor /Flags 32 /FontFile2 102 0 R >>"}};
  // The descriptor has no /Ascent or /Descent, so the values must come from the TrueType program
  // itself; there are two pages, to show reuse.
  spec.font_streams = {{102, PelFontTest::read_fixture("two_cmaps.ttf")}};
  spec.page_count = 2;
  auto document = make_font_document(spec);
  // The counter is read first because it is not reset between tests.
  const uint64_t before = font_program_measurement_count();
  // The program's own hhea (900 and -250), not the extent of its tallest and deepest glyphs.
  const FontVerticalMetricsMap first = collect_page_font_vertical_metrics(*document, 0);
  EXPECT_FLOAT_EQ(first.at("F1").ascent, 0.9f);
  EXPECT_FLOAT_EQ(first.at("F1").descent, -0.25f);
  const FontVerticalMetricsMap second = collect_page_font_vertical_metrics(*document, 1);
  EXPECT_FLOAT_EQ(second.at("F1").ascent, 0.9f);
  // The second page reuses the first measurement, so the count rises by one.
  EXPECT_EQ(font_program_measurement_count(), before + 1);
  // Index 2 lies past the two pages.
  EXPECT_TRUE(collect_page_font_vertical_metrics(*document, 2).empty());
}

// Standard fonts without a descriptor take the substitute program shipped beside the binary, the
// same from any working directory; run in a child that changes directory.
int standard_font_check(const char* directory, const char* base_name, float ascent, float descent,
                        bool serif) {
  // Inside the EXPECT_EXIT child, chdir leaves the parent's directory alone; the distinct exit
  // codes tell which check failed.
  if (chdir(directory) != 0) return 2;
  const PelFontVerticalMetrics m =
      metrics_of_font({{100, std::string("<< /Subtype /Type1 /BaseFont /") + base_name + " >>"}});
  // The comparison is exact, because the child must compute what the parent measured.
  if (m.ascent != ascent || m.descent != descent) return 3;
  return m.serif == serif ? 0 : 5;
}

TEST(PageFontVerticalMetrics, StandardFontsWithoutProgramsFromAnyWorkingDirectory) {
  const struct {
    const char* base_name;
    float family_default_ascent;
    bool serif;
  } fonts[] = {{"Helvetica", 0.718f, false}, {"Times-Roman", 0.683f, true}};
  for (const auto& font : fonts) {
    const PelFontVerticalMetrics measured = metrics_of_font(
        {{100, std::string("<< /Subtype /Type1 /BaseFont /") + font.base_name + " >>"}});
    // An ascent differing from the family default shows the substitute program really opened.
    EXPECT_NE(measured.ascent, font.family_default_ascent) << "the substitute opens";
    for (const char* directory : {"/", PELLURA_SOURCE_DIR "/tests/data"}) {
      // The death test runs the check in a child process and passes only when it exits with 0.
      EXPECT_EXIT(std::exit(standard_font_check(directory, font.base_name, measured.ascent,
                                                measured.descent, font.serif)),
                  ::testing::ExitedWithCode(0), "")
          << font.base_name << " from " << directory;
    }
  }
}

}  // namespace
}  // namespace PelExtract
