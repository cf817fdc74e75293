/*
 * Checks which glyph truetype_code_glyphs picks for a code under each of three renderer
 * conventions, using a fixture whose Unicode, symbol and Mac cmaps and post table lead to
 * different glyphs, so the glyph shows which source was used. The face is opened from memory and
 * must pass reads_glyphs_through_cmap before any case runs. Every case also checks that the face's
 * selected charmap is left as it was found.
 */
#include "pdf_fonts/truetype_glyph_choice.h"

#include <gtest/gtest.h>

#include "pdf_fonts/freetype_library.h"
#include "pdf_fonts/freetype_measure.h"
#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

// renamed_glyphs.ttf: glyphs .notdef, A (a low bar), B, C, D; the Unicode cmap maps U+0041 to B,
// the symbol cmap 0xF041 to D, the Mac cmap code 65 to C. Its post table names them as listed.
constexpr FT_UInt kUnicodeB = 2, kSymbolD = 4;

// glyphs holds one expected glyph per renderer, so a case can show where the conventions disagree.
struct Case {
  const char* what;
  PelTrueTypeEncoding encoding;
  int32_t code;
  std::array<FT_UInt, kTrueTypeRenderers> glyphs;  // poppler, pdfium, MuPDF
};

TEST(TrueTypeGlyphChoice, EachRendererSCmapBeforePostNames) {
  const std::string program = PelFontTest::read_fixture("renamed_glyphs.ttf");
  const std::vector<uint8_t> bytes(program.begin(), program.end());
  PelFtFace face = open_memory_face(thread_freetype_library(), bytes);
  ASSERT_NE(face, nullptr);
  ASSERT_TRUE(reads_glyphs_through_cmap(face.get(), false));
  const FT_CharMap selected = face->charmap;
  // A Differences list naming codes 65 and 66 "A", used to show that the cmap lookup of the name's
  // Unicode value wins over the post table's glyph called A.
  const std::vector<std::pair<int32_t, std::string>> named_a = {{65, "A"}, {66, "A"}};
  const Case cases[] = {
      {"nonsymbolic WinAnsi: the name's Unicode value in the Unicode cmap",
       {true, false, "WinAnsiEncoding", {}, 32, nullptr}, 'A', {kUnicodeB, kUnicodeB, kUnicodeB}},
      {"a difference naming A: still the cmap, not the glyph the post table calls A",
       {true, true, "", named_a, 32, nullptr}, 66, {kUnicodeB, kUnicodeB, kUnicodeB}},
      {"symbolic without an encoding: the code plus 0xF000 in the symbol cmap",
       {false, false, "", {}, 4, nullptr}, 'A', {kSymbolD, kSymbolD, kSymbolD}},
      {"nonsymbolic without an encoding: poppler's symbol cmap, the others' Unicode one",
       {false, false, "", {}, 32, nullptr}, 'A', {kSymbolD, kUnicodeB, kUnicodeB}},
      {"symbolic with differences: poppler's Unicode cmap, the others' symbol one",
       {true, true, "", named_a, 4, nullptr}, 'A', {kUnicodeB, kSymbolD, kSymbolD}},
      {"a name outside the glyph list: the post table, then nothing",
       {true, true, "", {{66, "notInTheList"}}, 32, nullptr}, 66, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const PelTrueTypeCodeGlyphs glyphs = truetype_code_glyphs(face.get(), c.encoding);
    // The result is indexed by code, so the code must lie inside the table truetype_code_glyphs
    // returns.
    EXPECT_EQ(glyphs[static_cast<size_t>(c.code)], c.glyphs) << c.what;
    // truetype_code_glyphs may switch charmaps while looking codes up, but it must leave the face
    // as it found it.
    EXPECT_EQ(face->charmap, selected) << c.what;
  }
}

}  // namespace
}  // namespace PelExtract
