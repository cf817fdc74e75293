// Unicode from embedded font programs: the built-in encoding of a Type1 program (pdfTeX with
// Computer Modern and no ToUnicode), and composite fonts under Identity-H whose TrueType cmap or
// CFF glyph names are all there is.
#include "pdf_fonts/font_program_unicode.h"

#include <gtest/gtest.h>

#include <string>

#include "pdf/document.h"
#include "pdf_fonts/page_unicode_maps.h"
#include "tests/engine/pdf_fonts/font_test_document.h"
#include "tests/engine/pdf_fonts/unicode_values.h"

namespace PelExtract {
namespace {

using PelFontTest::at;
using PelFontTest::Values;

std::shared_ptr<PelPdfDocument> open_text_fixture(const std::string& name) {
  return PelPdfDocument::open_from_file(std::string(PELLURA_TEST_DATA_DIR) + "/pdf/text/" + name);
}

TEST(FontProgramUnicode, CodesTakeTheCharactersOfTheProgramsGlyphs) {
  struct Case {
    const char* file;
    std::vector<std::pair<int32_t, Values>> expected;  // code -> characters
    std::vector<int32_t> absent;
  };
  const Case cases[] = {
      // cmr10's built-in encoding: 12 fi, 11 ff, 14 ffi, 92 and 34 the double quotes, 123 and 124
      // the dashes; code 65 its "A". No code maps to a control character.
      {"pdftex_cm_no_tounicode.pdf",
       {{12, {0xFB01}}, {11, {0xFB00}}, {14, {0xFB03}}, {92, {0x201C}}, {34, {0x201D}},
        {123, {0x2013}}, {124, {0x2014}}, {0x65, {'e'}}},
       {0, 1, 31}},
      // CIDs 1..3 draw glyphs 3, 1, 2 (A, B, C) through the /CIDToGIDMap stream; the TrueType
      // program has no glyph names, only its Unicode cmap.
      {"identity_h_truetype.pdf", {{1, {'A'}}, {2, {'B'}}, {3, {'C'}}}, {0, 4}},
      // A bare CFF program: glyph names only, "f_f" a ligature of two letters.
      {"identity_h_cff_names.pdf", {{1, {'o'}}, {2, {'f', 'f'}}, {3, {'i'}}, {5, {'e'}}}, {0, 6}},
  };
  for (const Case& c : cases) {
    const auto document = open_text_fixture(c.file);
    ASSERT_TRUE(document) << c.file;
    const FontUnicodeMaps maps = collect_page_font_unicode_maps(*document, 0);
    ASSERT_EQ(maps.size(), 1u) << c.file;
    const CodeToUnicodeMap& map = *maps.begin()->second;
    for (const auto& [code, values] : c.expected) EXPECT_EQ(at(map, code), values) << c.file << " code " << code;
    for (int32_t code : c.absent) EXPECT_TRUE(at(map, code).empty()) << c.file << " code " << code;
  }
}

TEST(FontProgramUnicode, EmptyOrUnreadableProgramsGiveNothing) {
  EXPECT_TRUE(program_builtin_encoding({}).empty());
  EXPECT_TRUE(program_cid_unicode({}, {true, true, {}}).empty());
  const std::string garbage = "not a font program";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size());
  EXPECT_TRUE(program_builtin_encoding(bytes).empty());
  EXPECT_TRUE(program_cid_unicode(bytes, {true, true, {}}).empty());
}

// The program is read once per font and document, however many pages and forms use the font.
TEST(FontProgramUnicode, ProgramIsReadOncePerFontAndDocument) {
  const auto document = open_text_fixture("identity_h_truetype.pdf");
  ASSERT_TRUE(document);
  const uint64_t before = font_program_unicode_reads();
  collect_page_font_unicode_maps(*document, 0);
  collect_page_font_unicode_maps(*document, 0);
  const PelFontTest::FontMapsSeen maps =
      PelFontTest::form_maps(*document, "<< /Font << /G 5 0 R >> >>");
  EXPECT_EQ(font_program_unicode_reads() - before, 1u);
  EXPECT_EQ(at(*maps.unicode.at("G"), 1), Values{'A'});
}

}  // namespace
}  // namespace PelExtract
