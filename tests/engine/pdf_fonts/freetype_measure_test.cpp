/*
 * Tests the FreeType measuring helpers: opening faces from memory or files, ascent and descent
 * from glyphs or tables, advance widths for simple and composite fonts, and CID-to-glyph mapping.
 * Fixtures come from the fonts folder under PELLURA_TEST_DATA_DIR. open_fixture keeps each font's
 * bytes in the same OpenFont as its face, so the buffer lives as long as the face. Widths are
 * compared through sorted ordered maps, so whole tables can be checked against literal
 * expectations.
 */
#include "pdf_fonts/freetype_measure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace PelExtract {
namespace {

using UnicodeMap = std::unordered_map<int32_t, std::vector<int32_t>>;

// A file that cannot be opened yields an empty vector, which open_memory_face rejects.
std::vector<uint8_t> read_fixture(const std::string& name) {
  std::ifstream in(std::string(PELLURA_TEST_DATA_DIR) + "/fonts/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct OpenFont {
  std::vector<uint8_t> bytes;
  PelFtFace face;
};

OpenFont open_fixture(const std::string& name) {
  // The face is opened from font.bytes after the struct owns them. Returning font moves the
  // vector, which keeps its buffer in place.
  OpenFont font{read_fixture(name), nullptr};
  font.face = open_memory_face(thread_freetype_library(), font.bytes);
  return font;
}

std::map<int32_t, float> sorted(const std::unordered_map<int32_t, float>& widths) {
  return {widths.begin(), widths.end()};
}

TEST(FreetypeMeasure, AscentDescentOfFixtures) {
  const struct {
    const char* file;
    float ascent, descent;
  } cases[] = {
      {"two_cmaps.ttf", 1.1f, -0.3f},  // glyphs reach past the 900/-250 of hhea
      // ascender 0 stands for 0.8; a positive descender 410 counts downwards
      {"upem2048.ttf", 0.8f, -410.0f / 2048.0f},
      {"bare.cff", 0.72f, -0.15f},
  };
  // Each fixture opens, then both values are checked, with the file name on failure.
  for (const auto& c : cases) {
    OpenFont font = open_fixture(c.file);
    ASSERT_NE(font.face, nullptr) << c.file;
    float ascent = 0, descent = 0;
    // Values are in em units: font units divided by units per em, as the 410/2048 case shows.
    measure_face_ascent_descent(font.face.get(), &ascent, &descent);
    EXPECT_FLOAT_EQ(ascent, c.ascent) << c.file;
    EXPECT_FLOAT_EQ(descent, c.descent) << c.file;
  }
}

// A font's own tables: hhea (or OS/2), else head's box where hhea gives nothing; never the
// extent of its glyphs, which one tall glyph of a subset would set for all.
TEST(FreetypeMeasure, TableAscentDescentOfFixtures) {
  const struct {
    const char* file;
    float ascent, descent;
  } cases[] = {
      {"two_cmaps.ttf", 0.9f, -0.25f},  // hhea, while glyphs reach 1.1 and -0.3
      // ascender 0: head's yMax; a positive descender 410 counts downwards
      {"upem2048.ttf", 1024.0f / 2048.0f, -410.0f / 2048.0f},
  };
  for (const auto& c : cases) {
    OpenFont font = open_fixture(c.file);
    ASSERT_NE(font.face, nullptr) << c.file;
    float ascent = 0, descent = 0;
    // Unlike measure_face_ascent_descent, this takes the tables only: two_cmaps gives 0.9/-0.25
    // here, against 1.1/-0.3 from its glyphs.
    measure_face_table_ascent_descent(font.face.get(), &ascent, &descent);
    EXPECT_FLOAT_EQ(ascent, c.ascent) << c.file;
    EXPECT_FLOAT_EQ(descent, c.descent) << c.file;
  }
}

TEST(FreetypeMeasure, OpeningFailsCleanly) {
  // Ten bytes that are no font; an empty buffer and a null library must also give a null face.
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  EXPECT_EQ(open_memory_face(thread_freetype_library(), junk), nullptr);
  EXPECT_EQ(open_memory_face(thread_freetype_library(), {}), nullptr);
  EXPECT_EQ(open_memory_face(nullptr, junk), nullptr);
  EXPECT_EQ(open_first_font_file(thread_freetype_library(), {"/nonexistent/a.ttf"}), nullptr);
  const std::string fixture = std::string(PELLURA_TEST_DATA_DIR) + "/fonts/bare.cff";
  // open_first_font_file skips paths that fail and opens the first one that works.
  EXPECT_NE(open_first_font_file(thread_freetype_library(), {"/nonexistent/a.ttf", fixture}), nullptr);
}

TEST(FreetypeMeasure, SimpleFontWidthsSearchEveryCharmapAndRestoreTheSelectedOne) {
  OpenFont font = open_fixture("two_cmaps.ttf");
  ASSERT_NE(font.face, nullptr);
  // Code 66 already has a width from /Widths, and measuring keeps it (0.123) rather than
  // overwriting it.
  std::unordered_map<int32_t, float> widths = {{66, 0.123f}};  // from /Widths: kept
  // Code 1 reaches 'A' through its Unicode value (0.6 wide). Code 2 has no values, and code 3's
  // 0x263A is not in the font, so neither gets a width.
  const UnicodeMap unicode = {{1, {0x41}}, {2, {}}, {3, {0x263A}}};
  measure_face_widths(font.face.get(), false, {}, &unicode, widths);
  EXPECT_EQ(sorted(widths), (std::map<int32_t, float>{{1, 0.6f}, {65, 0.6f}, {66, 0.123f},
                                                      {68, 0.45f}, {84, 0.4f}, {200, 0.8f}}));
  // Code 200 is only in the Macintosh charmap; the Unicode one is selected again afterwards.
  ASSERT_NE(font.face->charmap, nullptr);
  // Code 200 exists only in the Macintosh charmap; the check shows the Unicode charmap is selected
  // again after the search.
  EXPECT_EQ(font.face->charmap->encoding, FT_ENCODING_UNICODE);
}

TEST(FreetypeMeasure, CompositeFontWidthsFollowTheCidToGidMap) {
  OpenFont font = open_fixture("two_cmaps.ttf");  // glyphs: .notdef A B tall deep mac
  ASSERT_NE(font.face, nullptr);

  // Both flags set with no table; the tests use this as the identity map, where CID n is glyph n.
  PelCidToGidMap identity{true, true, {}};
  std::unordered_map<int32_t, float> widths;
  // Under the identity, glyphs 1–5 give CIDs 1–5, and .notdef (0) is left out.
  measure_face_widths(font.face.get(), true, identity, nullptr, widths);
  EXPECT_EQ(sorted(widths), (std::map<int32_t, float>{{1, 0.6f}, {2, 0.7f}, {3, 0.4f},
                                                      {4, 0.45f}, {5, 0.8f}}));

  // A table of three entries: the pass over codes stops at code 2; code 40 gets its width from
  // its Unicode value.
  const PelCidToGidMap table = cid_to_gid_map_from_bytes(std::vector<uint8_t>{0, 0, 0, 5, 0, 1});
  // Code 40 lies past the table, so its width comes from its Unicode value 'T', the 0.4 also seen
  // at code 84.
  const UnicodeMap unicode = {{40, {0x54}}};
  widths.clear();
  measure_face_widths(font.face.get(), true, table, &unicode, widths);
  // The table reads CID 0→0, CID 1→5 (0.8) and CID 2→1 (0.6); CID 0 reaches .notdef and gets no
  // width.
  EXPECT_EQ(sorted(widths), (std::map<int32_t, float>{{1, 0.8f}, {2, 0.6f}, {40, 0.4f}}));
}

TEST(FreetypeMeasure, WidthsScaleByUnitsPerEm) {
  OpenFont font = open_fixture("upem2048.ttf");
  ASSERT_NE(font.face, nullptr);
  std::unordered_map<int32_t, float> widths;
  // upem2048 has 2048 units per em, so advances of 1229 and 1434 units become 1229/2048 and
  // 1434/2048.
  measure_face_widths(font.face.get(), false, {}, nullptr, widths);
  EXPECT_EQ(sorted(widths),
            (std::map<int32_t, float>{{65, 1229.0f / 2048.0f}, {66, 1434.0f / 2048.0f}}));
}

TEST(CidToGidMap, TableFromBytesAndGlyphLookup) {
  // Bytes are read as big-endian pairs: 00 03 → 3 and 01 02 → 258. The odd trailing 05 is ignored,
  // and a lone byte gives no map at all.
  const PelCidToGidMap table = cid_to_gid_map_from_bytes(std::vector<uint8_t>{0x00, 0x03, 0x01, 0x02, 0x05});
  EXPECT_TRUE(table.present);
  EXPECT_EQ(table.gids, (std::vector<uint16_t>{3, 258}));
  EXPECT_FALSE(cid_to_gid_map_from_bytes(std::vector<uint8_t>{0x05}).present);

  OpenFont font = open_fixture("two_cmaps.ttf");
  ASSERT_NE(font.face, nullptr);
  FT_Face face = font.face.get();
  const PelCidToGidMap identity{true, true, {}};
  EXPECT_EQ(cid_to_glyph_index(true, identity, face, 5), 5u);
  // two_cmaps has six glyphs, 0–5, so identity CID 6 and the negative CID -1 both map to 0.
  EXPECT_EQ(cid_to_glyph_index(true, identity, face, 6), 0u);  // past num_glyphs
  EXPECT_EQ(cid_to_glyph_index(true, identity, face, -1), 0u);
  EXPECT_EQ(cid_to_glyph_index(true, table, face, 1), 258u);
  // The table has two entries, so CID 2 lies past it and maps to 0.
  EXPECT_EQ(cid_to_glyph_index(true, table, face, 2), 0u);
  EXPECT_EQ(cid_to_glyph_index(true, PelCidToGidMap{}, face, 1), 0u);  // no map present
  // For a simple font the code goes through the charmap: 0x41 is glyph 1. Code 200 is found only
  // in the Macintosh charmap, as glyph 5, and the Unicode charmap stays selected afterwards.
  EXPECT_EQ(cid_to_glyph_index(false, {}, face, 0x41), 1u);
  EXPECT_EQ(cid_to_glyph_index(false, {}, face, 200), 5u);
  EXPECT_EQ(face->charmap->encoding, FT_ENCODING_UNICODE);
}

}  // namespace
}  // namespace PelExtract
