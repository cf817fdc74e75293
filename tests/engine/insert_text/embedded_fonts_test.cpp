/*
 * Tests writing an embedded font as PDF objects, and the subsetting behind it. Helpers inflate a
 * stream back to text so the ToUnicode CMap can be searched. A fixture loads a built-in font into
 * FreeType for each test. write_embedded_font_objects then numbers five objects from the first
 * number given: the program, the descriptor, the CID font, the CMap and the Type0 font, choosing
 * the CFF or TrueType form from the program's first bytes.
 */
#include "insert_text/embedded_fonts.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>

#include "tests/engine/insert_text/insertion_test_fonts.h"

namespace PelExtract {
namespace {

// Inflates into a fixed 1 MiB buffer. Any zlib error, including output larger than the buffer,
// returns an empty string, which then fails the comparisons below.
std::string inflate_text(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(1 << 20);
  uLongf size = static_cast<uLongf>(out.size());
  if (uncompress(out.data(), &size, data.data(), static_cast<uLong>(data.size())) != Z_OK) return "";
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
}

// The stream data of an object text.
std::vector<uint8_t> stream_of(const std::string& object) {
  // Expects both markers. The data runs from just after "stream\n" (7 bytes) up to the last
  // "\nendstream".
  const size_t start = object.find("stream\n") + 7;
  const size_t end = object.rfind("\nendstream");
  return std::vector<uint8_t>(object.begin() + static_cast<std::ptrdiff_t>(start),
                              object.begin() + static_cast<std::ptrdiff_t>(end));
}

TEST(EmbeddedFonts, DeflateAndNameCleaning) {
  // Empty input gives empty bytes, while 5000 repeated bytes must shrink and inflate back
  // unchanged.
  EXPECT_TRUE(deflate_bytes({}).bytes.empty());
  const std::string text(5000, 'x');
  const DeflatedBytes packed = deflate_bytes(std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_TRUE(packed.compressed);
  EXPECT_LT(packed.bytes.size(), text.size());
  EXPECT_EQ(inflate_text(packed.bytes), text);
  // Space, parentheses, slash and brackets become the replacement character, as do 0x7F and 0x01
  // below, while #, %, { and } are kept.
  std::string name = "My Font(1)/[x]";
  replace_unsafe_name_chars(name.data(), name.data() + name.size(), '-');
  EXPECT_EQ(name, "My-Font-1---x-");
  std::string kept = "a#%{}\x7F\x01";
  replace_unsafe_name_chars(kept.data(), kept.data() + kept.size(), '-');
  EXPECT_EQ(kept, "a#%{}--");
}

class EmbeddedFontObjectsTest : public ::testing::Test {
 protected:
  // The face reads from bytes_ in place, and FT_New_Memory_Face needs its buffer to outlive the
  // face, so bytes_ is kept in the fixture beside it.
  void SetUp() override {
    ASSERT_EQ(FT_Init_FreeType(&library_), 0);
    std::ifstream in(PelTest::builtin_font_path("NimbusSans-Regular"), std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0,
                                 &face_),
              0);
  }
  // The face is released before the library that made it.
  void TearDown() override {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::vector<uint8_t> bytes_;
};

TEST_F(EmbeddedFontObjectsTest, FiveObjectsOfACffProgram) {
  // Glyph 7 maps to two code points and glyph 9 to an astral one. Glyph 12 has none and so gets no
  // CMap entry, which leaves three.
  std::map<uint32_t, std::vector<uint32_t>> glyphs{
      {3, {0x41}}, {7, {0x66, 0x69}}, {9, {0x1F600}}, {12, {}}};
  const EmbeddedFontObjects out =
      write_embedded_font_objects(41, bytes_, face_, "AHOVCJ+Sans-Bold", glyphs);
  EXPECT_EQ(out.resource_name, "/AHOVCJ+Sans-Bold");
  ASSERT_EQ(out.objects.size(), 5u);
  const std::string& program = out.objects.at(41);
  // Object 41 is the program. A CFF program is written as FontFile3 of subtype OpenType with no
  // Length1, and its CID font is CIDFontType0 without a CIDToGIDMap.
  EXPECT_EQ(program.rfind("41 0 obj\n<< /Filter /FlateDecode /Length ", 0), 0u);
  EXPECT_NE(program.find(" /Subtype /OpenType >>"), std::string::npos);
  EXPECT_EQ(program.find("/Length1"), std::string::npos);
  EXPECT_NE(out.objects.at(42).find("/FontName /AHOVCJ+Sans-Bold /Flags 32 /FontBBox ["),
            std::string::npos);
  EXPECT_NE(out.objects.at(42).find("/FontFile3 41 0 R >>"), std::string::npos);
  const std::string& cid = out.objects.at(43);
  EXPECT_NE(cid.find("/Subtype /CIDFontType0 /BaseFont /AHOVCJ+Sans-Bold"), std::string::npos);
  EXPECT_EQ(cid.find("CIDToGIDMap"), std::string::npos);
  EXPECT_NE(cid.find("/DW 1000 /W [ 0 [ "), std::string::npos);
  const std::string cmap = inflate_text(stream_of(out.objects.at(44)));
  EXPECT_EQ(cmap.find("/CIDInit /ProcSet findresource begin\n"), 0u);
  // The astral code point 0x1F600 is written as its UTF-16 surrogate pair D83D DE00.
  EXPECT_NE(cmap.find("3 beginbfchar\n<0003> <0041>\n<0007> <00660069>\n<0009> <D83DDE00>\n"
                      "endbfchar\n"),
            std::string::npos);
  EXPECT_EQ(out.objects.at(45),
            "45 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /AHOVCJ+Sans-Bold-Identity-H "
            "/Encoding /Identity-H /DescendantFonts [43 0 R] /ToUnicode 44 0 R >>\nendobj\n");
}

// An entry longer than readers take is left out whole, never cut before its closing bracket.
TEST_F(EmbeddedFontObjectsTest, ToUnicodeEntriesTooLongAreLeftOut) {
  // Each BMP code point takes four hex digits. An 8-byte prefix, 125 × 4 = 500 digits and the
  // closing bracket give 509 bytes, while 126 code points give 513. Sixty-three astral code points
  // take two UTF-16 units each, 504 digits, also 513 bytes.
  const std::vector<uint32_t> fits(125, 0x61);      // "<0005> <" + 500 digits + ">": 509 bytes
  const std::vector<uint32_t> too_long(126, 0x61);  // 513 bytes
  const std::vector<uint32_t> astral(63, 0x1F468);  // surrogate pairs: 513 bytes
  EXPECT_EQ(tounicode_entry(5, fits).size(), 509u);
  EXPECT_EQ(tounicode_entry(5, too_long), "");
  EXPECT_EQ(tounicode_entry(5, astral), "");
  EXPECT_EQ(tounicode_entry(5, {}), "");
  const EmbeddedFontObjects out = write_embedded_font_objects(
      41, bytes_, face_, "AHOVCJ+Sans", {{3, {0x41}}, {5, fits}, {6, too_long}, {7, astral}});
  const std::string cmap = inflate_text(stream_of(out.objects.at(44)));
  // The count before beginbfchar counts only the entries kept, so glyphs 6 and 7 leave it at 2.
  EXPECT_NE(cmap.find("2 beginbfchar\n<0003> <0041>\n" + tounicode_entry(5, fits) + "\nendbfchar\n"),
            std::string::npos)
      << cmap;
  EXPECT_EQ(cmap.find("<0006>"), std::string::npos);
  EXPECT_EQ(cmap.find("<0007>"), std::string::npos);
}

TEST_F(EmbeddedFontObjectsTest, TrueTypeFormAndGroupsOfAHundred) {
  std::map<uint32_t, std::vector<uint32_t>> glyphs;
  for (uint32_t g = 1; g <= 250; ++g) glyphs[g] = {0x41};
  // Any program that does not begin "OTTO" is written as TrueType.
  std::vector<uint8_t> program = bytes_;
  // Zeroing the first byte removes the "OTTO" start and switches to the TrueType form: FontFile2
  // with Length1 equal to the uncompressed program size, CIDFontType2 and an Identity CIDToGIDMap.
  program[0] = 0;
  const EmbeddedFontObjects out = write_embedded_font_objects(1, program, face_, "X+Y", glyphs);
  EXPECT_NE(out.objects.at(1).find(" /Length1 " + std::to_string(program.size()) + " >>"),
            std::string::npos);
  EXPECT_NE(out.objects.at(2).find("/FontFile2 1 0 R"), std::string::npos);
  EXPECT_NE(out.objects.at(3).find("/CIDFontType2"), std::string::npos);
  EXPECT_NE(out.objects.at(3).find(" /CIDToGIDMap /Identity >>"), std::string::npos);
  const std::string cmap = inflate_text(stream_of(out.objects.at(4)));
  // The 250 entries are split into blocks of at most 100 (100, 100 and 50), so "100 beginbfchar"
  // appears twice.
  EXPECT_NE(cmap.find("100 beginbfchar"), std::string::npos);
  EXPECT_NE(cmap.find("50 beginbfchar"), std::string::npos);
  EXPECT_NE(cmap.find("100 beginbfchar"), cmap.rfind("100 beginbfchar"));
}

TEST(EmbeddedFonts, SubsetKeepsUsedCharactersAndMapsGlyphIds) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  {
    FontSlot slot;
    std::ifstream in(PelTest::builtin_font_path("NimbusSans-Regular"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(open_font_slot(slot, std::move(bytes), library, "r.otf"));
    slot.used_code_points = {'H', 'i'};
    const EmbeddedProgram program = make_embedded_program(slot);
    EXPECT_TRUE(is_cff_program(program.bytes));
    // Keeping only two characters must cut the program to under a quarter of the original's size.
    EXPECT_LT(program.bytes.size(), slot.font_data.size() / 4);
    const FT_UInt old_h = FT_Get_Char_Index(slot.face, 'H');
    ASSERT_TRUE(program.glyph_map.count(old_h));
    FT_Face subset = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, program.bytes.data(),
                                 static_cast<FT_Long>(program.bytes.size()), 0, &subset),
              0);
    // glyph_map takes a glyph id of the full font to its id in the subset, and a character that
    // was not kept maps to glyph 0.
    EXPECT_EQ(FT_Get_Char_Index(subset, 'H'), program.glyph_map.at(old_h));
    EXPECT_EQ(FT_Get_Char_Index(subset, 'Q'), 0u);
    FT_Done_Face(subset);
  }
  FT_Done_FreeType(library);
}

}  // namespace
}  // namespace PelExtract
