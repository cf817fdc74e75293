#include "pdf_fonts/glyph_ink.h"

#include <gtest/gtest.h>

#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

using PelFontTest::make_font_document;

PelGlyphInk ink_of(const std::map<int, std::string>& objects, int32_t code,
                   const std::map<int, std::string>& streams = {}) {
  auto document = make_font_document({"/F1 100 0 R", objects, streams, 1});
  PelGlyphInkReader reader;
  return read_glyph_ink(*document, reader, 100, code);
}

// Helvetica without a program is drawn by its shipped substitute: a descender reaches below the
// baseline, a capital's top stands at its cap height, and a space draws nothing.
TEST(GlyphInk, StandardFontBySubstitute) {
  const std::map<int, std::string> helvetica = {
      {100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}};
  const PelGlyphInk g = ink_of(helvetica, 'g');
  ASSERT_EQ(g.kind, PelInkKind::box);
  EXPECT_LT(g.box[1], -0.15f);
  EXPECT_LT(g.box[3], 0.6f);
  const PelGlyphInk h = ink_of(helvetica, 'H');
  ASSERT_EQ(h.kind, PelInkKind::box);
  EXPECT_NEAR(h.box[1], 0.0f, 0.01f);
  EXPECT_NEAR(h.box[3], 0.718f, 0.02f);
  EXPECT_GT(h.box[0], 0.0f);
  EXPECT_LT(h.box[2], 0.75f);
  EXPECT_EQ(ink_of(helvetica, ' ').kind, PelInkKind::blank);
  // A font that neither embeds a program nor is a standard one has no known ink.
  EXPECT_EQ(ink_of({{100, "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFace >>"}}, 'g').kind,
            PelInkKind::unknown);
}

// A Type3 glyph's ink is what its procedure paints, joined with its d1 box, through the font
// matrix: the box a renderer draws whatever the d1 box says.
TEST(GlyphInk, Type3GlyphsByWhatTheyPaint) {
  const std::map<int, std::string> type3 = {
      {100, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
            "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 101 0 R /b 102 0 R /c 103 0 R "
            "/d 104 0 R /e 105 0 R /f 106 0 R /g 107 0 R /h 108 0 R >> /Encoding << "
            "/Differences [97 /a /b /c /d /e /f /g /h /i] >> /FirstChar 97 /LastChar 105 "
            "/Widths [1000 1000 1000 1000 1000 1000 1000 1000 1000] "
            "/Resources << /XObject << /Fm 109 0 R >> >> >>"},
      {109, "<< /Type /XObject /Subtype /Form /BBox [0 0 2000 2000] >>"}};
  const std::map<int, std::string> procedures = {
      {101, "1000 0 100 -200 900 700 d1 0 0 m f"},               // the d1 box alone
      {102, "1000 0 d0 0 0 m f"},                                // a lone point paints nothing
      {103, "1000 0 0 0 0 0 d1 100 100 700 500 re f"},           // d1 of nothing
      {104, "1000 0 d0 q 1 0 0 1 0 900 cm 0 0 1000 400 re f Q"},  // above the font box
      {105, "1000 0 0 0 500 500 d1 20 w 0 -300 m 1000 -300 l S"},  // a stroke below the d1 box
      {106, "1000 0 d0 q 400 0 0 200 100 1200 cm BI /W 1 /H 1 /IM true ID \xff EI Q"},
      {107, "1000 0 d0 /Sh1 sh"},                                // a shading fills no known area
      {108, "1000 0 d0 0 0 100 100 re W n /Fm Do"}};             // a form clipped
  const auto box_of = [&](char code) {
    const PelGlyphInk ink = ink_of(type3, code, procedures);
    EXPECT_EQ(ink.kind, PelInkKind::box) << code;
    return ink.box;
  };
  using Box = std::array<float, 4>;
  const auto expect_box = [&](char code, const Box& expected) {
    const Box box = box_of(code);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(box[i], expected[i], 1e-5f) << code << i;
  };
  expect_box('a', {0.1f, -0.2f, 0.9f, 0.7f});
  EXPECT_EQ(ink_of(type3, 'b', procedures).kind, PelInkKind::blank);
  expect_box('c', {0.1f, 0.1f, 0.8f, 0.6f});
  expect_box('d', {0.0f, 0.9f, 1.0f, 1.3f});
  const Box stroke = box_of('e');
  EXPECT_LE(stroke[1], -0.31f);
  EXPECT_FLOAT_EQ(stroke[3], 0.5f);
  expect_box('f', {0.1f, 1.2f, 0.5f, 1.4f});
  EXPECT_EQ(ink_of(type3, 'g', procedures).kind, PelInkKind::unknown);
  expect_box('h', {0.0f, 0.0f, 0.1f, 0.1f});
  EXPECT_EQ(ink_of(type3, 'i', procedures).kind, PelInkKind::unknown);
}

// An embedded TrueType program, simple and composite: the glyph the code selects.
TEST(GlyphInk, EmbeddedPrograms) {
  const std::map<int, std::string> streams = {{102, PelFontTest::read_fixture("two_cmaps.ttf")}};
  const PelGlyphInk simple = ink_of(
      {{100, "<< /Subtype /TrueType /BaseFont /ABCDEF+Pel /FirstChar 65 /LastChar 66 "
             "/Widths [600 700] /FontDescriptor 101 0 R >>"},
       {101, "<< /Type /FontDescriptor /FontFile2 102 0 R >>"}},
      'A', streams);
  EXPECT_NE(simple.kind, PelInkKind::unknown);
  const std::map<int, std::string> composite = {
      {100, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [101 0 R] >>"},
      {101, "<< /Subtype /CIDFontType2 /CIDToGIDMap /Identity /FontDescriptor 103 0 R >>"},
      {103, "<< /Type /FontDescriptor /FontFile2 102 0 R >>"}};
  EXPECT_NE(ink_of(composite, 1, streams).kind, PelInkKind::unknown);
  EXPECT_EQ(ink_of(composite, 60000, streams).kind, PelInkKind::unknown);
}

// A TrueType program whose post table calls a low bar "A" while its cmaps lead code 65 elsewhere:
// the ink is that of the glyph the cmap picks, and of each where renderers pick apart.
TEST(GlyphInk, TrueTypeGlyphOfTheCmap) {
  const std::map<int, std::string> streams = {{102, PelFontTest::read_fixture("renamed_glyphs.ttf")}};
  auto font = [](const std::string& encoding, int flags) {
    return std::map<int, std::string>{
        {100, "<< /Subtype /TrueType /BaseFont /ABCDEF+Pel /FirstChar 65 /LastChar 65 "
              "/Widths [600] /Encoding " + encoding + " /FontDescriptor 101 0 R >>"},
        {101, "<< /Type /FontDescriptor /Flags " + std::to_string(flags) +
                  " /FontFile2 102 0 R >>"}};
  };
  const PelGlyphInk unicode = ink_of(font("/WinAnsiEncoding", 32), 'A', streams);
  ASSERT_EQ(unicode.kind, PelInkKind::box);
  EXPECT_FLOAT_EQ(unicode.box[1], 0.0f);
  EXPECT_FLOAT_EQ(unicode.box[3], 0.7f);
  // Poppler's glyph of the Unicode cmap stands on the baseline, pdfium's and MuPDF's of the
  // symbol cmap reach 0.9 em.
  const PelGlyphInk both = ink_of(font("<< /Differences [65 /A] >>", 4), 'A', streams);
  ASSERT_EQ(both.kind, PelInkKind::box);
  EXPECT_FLOAT_EQ(both.box[1], 0.0f);
  EXPECT_FLOAT_EQ(both.box[3], 0.9f);
}

}  // namespace
}  // namespace PelExtract

namespace PelExtract {
namespace {

PelGlyphInk reach_of(const std::map<int, std::string>& objects,
                     const std::map<int, std::string>& streams = {}) {
  auto document = make_font_document({"/F1 100 0 R", objects, streams, 1});
  PelGlyphInkReader reader;
  return read_font_reach(*document, reader, 100);
}

// Where a font's ink can lie: the union of its program's glyphs (or a Type3 font's procedures)
// with the box its descriptor declares, which does not bound what renderers draw.
TEST(GlyphInk, FontReach) {
  const std::map<int, std::string> streams = {{102, PelFontTest::read_fixture("renamed_glyphs.ttf")}};
  const auto simple = [](const std::string& box) {
    return std::map<int, std::string>{
        {100, "<< /Subtype /TrueType /BaseFont /ABCDEF+Pel /FirstChar 65 /LastChar 65 "
              "/Widths [600] /Encoding /WinAnsiEncoding /FontDescriptor 101 0 R >>"},
        {101, "<< /Type /FontDescriptor /Flags 32 /FontBBox [" + box + "] /FontFile2 102 0 R >>"}};
  };
  const PelGlyphInk declared = reach_of(simple("-100 -500 1200 1500"), streams);
  ASSERT_EQ(declared.kind, PelInkKind::box);
  EXPECT_FLOAT_EQ(declared.box[1], -0.5f);
  EXPECT_FLOAT_EQ(declared.box[3], 1.5f);
  // The glyph of every code: A's through the cmap, C's and D's by the post table's names where
  // the cmap has none, from the deep C to the high D, beyond a box declared too small or empty.
  for (const std::string box : {"0 0 0 0", "0 0 10 10", "0 -200 1000 800"}) {
    const PelGlyphInk program = reach_of(simple(box), streams);
    ASSERT_EQ(program.kind, PelInkKind::box) << box;
    EXPECT_FLOAT_EQ(program.box[1], -0.3f) << box;
    EXPECT_FLOAT_EQ(program.box[3], 0.9f) << box;
  }
  const PelGlyphInk type3 = reach_of(
      {{100, "<< /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/CharProcs << /a 101 0 R /b 102 0 R >> /Encoding << /Differences [97 /a /b] >> "
             "/FirstChar 97 /LastChar 98 /Widths [1000 1000] >>"}},
      {{101, "1000 0 d0 0 -2000 100 100 re f"}, {102, "1000 0 d0 0 900 100 900 re f"}});
  ASSERT_EQ(type3.kind, PelInkKind::box);
  EXPECT_FLOAT_EQ(type3.box[1], -2.0f);
  EXPECT_FLOAT_EQ(type3.box[3], 1.8f);
  // A composite font's codes reach any glyph of its program, whatever its box says.
  const PelGlyphInk composite =
      reach_of({{100, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [101 0 R] >>"},
                {101, "<< /Subtype /CIDFontType2 /FontDescriptor 103 0 R >>"},
                {103, "<< /Type /FontDescriptor /FontBBox [0 0 10 10] /FontFile2 102 0 R >>"}},
               streams);
  ASSERT_EQ(composite.kind, PelInkKind::box);
  EXPECT_FLOAT_EQ(composite.box[1], -0.3f);
  EXPECT_FLOAT_EQ(composite.box[3], 0.9f);
  // Without a program, only the declared box is known.
  const PelGlyphInk no_program = reach_of(
      {{100, "<< /Subtype /TrueType /BaseFont /NoSuchFace /FontDescriptor 101 0 R >>"},
       {101, "<< /Type /FontDescriptor /FontBBox [0 -250 900 950] >>"}});
  ASSERT_EQ(no_program.kind, PelInkKind::box);
  EXPECT_FLOAT_EQ(no_program.box[1], -0.25f);
  EXPECT_FLOAT_EQ(no_program.box[3], 0.95f);
}

}  // namespace
}  // namespace PelExtract
