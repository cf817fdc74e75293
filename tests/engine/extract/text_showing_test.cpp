#include "extract/text_showing.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/limits.h"
#include "tests/engine/extract/content_test_support.h"

namespace PelExtract {
namespace {

using testing::ContentFixture;

TEST(TextShowing, CodesFromMixedCodeSpaceRanges) {
  ContentFixture f;
  f.code_bytes["F1"] = 2;
  f.codespace_ranges["F1"] = std::make_shared<const PelCodeSpaceRanges>(
      PelCodeSpaceRanges{{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}});
  f.add_font("F1", {{-1, 1.0f}}, {{0x41, {'A'}}, {0x8140, {0x4E00}}, {0x81, {'!'}}});
  // 0x41 one byte, 0x8140 two bytes, then a lone final 0x81 of a two-byte font: one byte.
  EXPECT_EQ(f.text("BT /F1 10 Tf <418140 81> Tj ET"), U"A\u4E00!");

  ContentFixture g;
  g.code_bytes["F2"] = 2;
  g.add_font("F2", {{-1, 1.0f}}, {{0x0041, {'A'}}, {0x42, {'B'}}});
  // Without ranges: two bytes per code, an odd last byte alone.
  EXPECT_EQ(g.text("BT /F2 10 Tf <004142> Tj ET"), U"AB");
}

TEST(TextShowing, UnicodeMappingRules) {
  struct Case {
    std::vector<int32_t> mapping;
    std::u32string expected;
  };
  const Case cases[] = {
      {{0x09}, U" "},
      {{0x0A, 'x'}, U" x"},
      {{0x93}, U"\u201C"},
      {{0x81}, U"\u0081"},          // unassigned in Windows-1252: kept
      {{0x01}, U"c"},               // a control: the raw code
      {{'y', 0x1F}, U"c"},
      {{0xD800}, U"c"},             // a surrogate alone: the raw code
      {{0xD800, 'z'}, U"z"},
      {{0x110000, 'q'}, U"q"},
      {{}, U"c"},                   // empty mapping: the raw code
      {{'f', 'i'}, U"fi"},          // one glyph, two code points
  };
  for (const Case& c : cases) {
    ContentFixture f;
    f.add_font("F1", {{-1, 0.5f}}, {{'c', c.mapping}});
    EXPECT_EQ(f.text("BT /F1 10 Tf (c) Tj ET"), c.expected) << c.mapping.size();
  }
}

TEST(TextShowing, NoCharacterRecordHoldsASurrogateOrAnOutOfRangeValue) {
  // Codes without a mapping stand for themselves; those that are no Unicode scalar become U+FFFD.
  ContentFixture f;
  f.codespace_ranges["F4"] = std::make_shared<const PelCodeSpaceRanges>(
      PelCodeSpaceRanges{{4, 0, 0xFFFFFFFF}});
  f.add_font("F4", {{-1, 0.5f}}, {{0x01, {0x01}}, {0xDC00, {0x02}}});
  EXPECT_EQ(f.text("BT /F4 10 Tf <0000D812 00110000 FFFFFFFF 0000DC00 00000041 00000000> Tj ET"),
            U"\uFFFD\uFFFD\uFFFD\uFFFDA\uFFFD");
  EXPECT_EQ(sanitize_code_point(0xDFFF), 0xFFFD);
  EXPECT_EQ(sanitize_code_point(0x10FFFF), 0x10FFFF);
  EXPECT_EQ(sanitize_code_point(-5), 0xFFFD);
}

TEST(TextShowing, LongStringsAreEmittedInParts) {
  // Holding one pending glyph per byte of a huge string would cost far more memory than the
  // string; a string past the cap is emitted in parts, with nothing lost.
  ContentFixture f;
  f.add_font("F1", {{-1, 0.5f}});
  const size_t length = kContentMaxPendingGlyphs + 100;
  std::string content = "BT /F1 1 Tf (";
  content.append(length, 'a');
  content += ") Tj (b) Tj ET";
  const auto chars = f.run(content);
  ASSERT_EQ(chars.size(), length + 1);
  EXPECT_NEAR(chars.back().origin[0], 0.5f * static_cast<float>(length), 0.5f);
}

TEST(TextShowing, SanitizeUnicodeMapping) {
  EXPECT_EQ(sanitize_unicode_mapping(7, {0xD800, 0x41, 0x110000, 0}),
            (std::vector<uint32_t>{0x41}));
  EXPECT_EQ(sanitize_unicode_mapping(0x41, {0xDFFF}), (std::vector<uint32_t>{0x41}));
  EXPECT_EQ(sanitize_unicode_mapping(0x41, {}), (std::vector<uint32_t>{0x41}));
  // A control code stands for no character.
  EXPECT_EQ(sanitize_unicode_mapping(7, {}), (std::vector<uint32_t>{0xFFFD}));
  // In place, as the text path applies it: what precedes `first` is another code's and stays.
  std::vector<uint32_t> points{0xD800, 0x42, 0, 0x43, 0xDC00};
  sanitize_unicode_mapping_from(0x41, points, 2);
  EXPECT_EQ(points, (std::vector<uint32_t>{0xD800, 0x42, 0x43}));
  points.push_back(0x110000);
  sanitize_unicode_mapping_from(7, points, 3);
  EXPECT_EQ(points, (std::vector<uint32_t>{0xD800, 0x42, 0x43, 0xFFFD}));
}

// A code that its font maps to nothing usable never puts a control character into the text: it
// stands for itself when that is a character (Windows-1252 in the C1 range), else for U+FFFD.
TEST(TextShowing, UnmappedCodesGiveNoControlCharacters) {
  ContentFixture f;
  f.add_font("F1", {{-1, 0.5f}}, {{0x14, {0x01}}, {0x41, {0x42}}});
  f.add_font("F2", {{-1, 0.5f}});
  EXPECT_EQ(f.text("BT /F1 10 Tf <14 41 15 80 81 7F> Tj ET"), U"\uFFFDB\uFFFD\u20AC\uFFFD\uFFFD");
  EXPECT_EQ(f.text("BT /F2 10 Tf <01 0C 43> Tj ET"), U"\uFFFD\uFFFDC");
}

TEST(TextShowing, LigatureGivesAPrimaryAndAZeroWidthContinuation) {
  ContentFixture f;
  f.add_font("F1", {{'L', 1.0f}}, {{'L', {'f', 'i'}}});
  const auto chars = f.run("BT /F1 10 Tf 100 100 Td (L) Tj ET");
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].code_point, 'f');
  EXPECT_EQ(chars[1].code_point, 'i');
  EXPECT_NEAR(chars[0].quad[2] - chars[0].quad[0], 10.0f, 1e-3);  // the glyph's width
  EXPECT_NEAR(chars[1].quad[2] - chars[1].quad[0], 0.0f, 1e-3);
}

// Only the single-byte code 32 is a word space, as viewers place it: the two-byte code 0x0020 of
// a composite font is not.
TEST(TextShowing, WordSpacingAppliesToSingleByteSpacesOnly) {
  struct Case {
    const char* name;
    int32_t code_bytes;
    const char* string;
    float next_x;
  };
  // Width 0.5 em for every code, size 10, Tw 3.
  const Case cases[] = {
      {"one byte", 1, "( a)", 5 + 3},
      {"two bytes", 2, "<00200061>", 5},
      {"three bytes", 3, "<000020000061>", 5},
  };
  for (const Case& c : cases) {
    ContentFixture f;
    f.code_bytes["F1"] = c.code_bytes;
    f.add_font("F1", {{-1, 0.5f}}, {{0x61, {'a'}}});
    const std::string content = std::string("BT /F1 10 Tf 3 Tw ") + c.string + " Tj ET";
    const auto chars = f.run(content);
    ASSERT_EQ(chars.size(), 2u) << c.name;
    EXPECT_NEAR(chars[1].origin[0], c.next_x, 1e-3) << c.name;
  }
}

TEST(TextShowing, DefaultWidths) {
  ContentFixture f;
  f.add_font("W", {{'a', 0.25f}});  // no default entry
  const auto chars = f.run("BT /W 10 Tf (a b) Tj /None 10 Tf (a b) Tj ET");
  ASSERT_EQ(chars.size(), 6u);
  EXPECT_NEAR(chars[1].origin[0], 2.5f, 1e-3);
  EXPECT_NEAR(chars[2].origin[0], 2.5f + 3.3f, 1e-3);  // a space without a width: 0.33 em
  EXPECT_NEAR(chars[3].origin[0], 5.8f + 5.5f, 1e-3);  // 'b' without a width: the average
  EXPECT_NEAR(chars[4].origin[0], 11.3f + 5.5f, 1e-3);  // no width map at all: 0.55 em
}

TEST(TextShowing, ClipTestOfGlyphBoxes) {
  const PelBox clip = {0, 0, 100, 100};
  const PelMatrix at = {10, 0, 0, 10, 50, 50};
  EXPECT_FALSE(glyph_outside_clip(at, 0.5f, 0, 0.8f, -0.2f, clip));
  EXPECT_TRUE(glyph_outside_clip({10, 0, 0, 10, 100, 50}, 0.5f, 0, 0.8f, -0.2f, clip));
  EXPECT_TRUE(glyph_outside_clip({10, 0, 0, 10, 50, 102}, 0.5f, 0, 0.8f, -0.2f, clip));
  EXPECT_FALSE(glyph_outside_clip({10, 0, 0, 10, 50, 101.9f}, 0.5f, 0, 0.8f, -0.2f, clip));
  // Ascent and descent of 0 fall back to 0.8 and 0.2.
  EXPECT_FALSE(glyph_outside_clip({10, 0, 0, 10, 50, -7.9f}, 0.5f, 0, 0.0f, 0.0f, clip));
  EXPECT_TRUE(glyph_outside_clip({10, 0, 0, 10, 50, -8.0f}, 0.5f, 0, 0.0f, 0.0f, clip));
  // A degenerate matrix is never outside.
  EXPECT_FALSE(glyph_outside_clip({0, 0, 0, 0, 500, 500}, 0.5f, 0, 0.8f, -0.2f, clip));
  // Vertical writing runs from (e, f) - w (-c, -d) to (e, f).
  EXPECT_TRUE(glyph_outside_clip({10, 0, 0, 10, 50, 110}, -1.0f, 1, 0.8f, -0.2f, clip));
  EXPECT_FALSE(glyph_outside_clip({10, 0, 0, 10, 50, 109.9f}, -1.0f, 1, 0.8f, -0.2f, clip));
}

TEST(TextShowing, ClipShortcutForOriginsInsideAgreesWithTheBoxTest) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const PelBox clip = {0, 0, 100, 100};
  const PelBox clips[] = {clip, {40, 40, 60, 60}, {50, 50, 50.0001f, 50.0001f},
                          {nan, 0, 100, 100}, {-inf, -inf, inf, inf}};
  // Scales, rotations, mirrors, flattened, huge and non-finite matrices.
  const float linear[][4] = {{10, 0, 0, 10},   {-10, 0, 0, -10}, {0, 10, -10, 0},  {7, 7, -7, 7},
                             {10, 0, 0, 0},    {0, 0, 0, 10},    {1e30f, 0, 0, 1e30f},
                             {inf, 0, 0, 10},  {10, inf, 0, 10}, {nan, 0, 0, 10}, {0, 0, 0, 0},
                             {1e-30f, 0, 0, 1e-30f}};
  const float origins[] = {-1, 0, 0.001f, 39.99f, 40, 50, 50.00005f, 60, 99.999f, 100, 101, nan, inf};
  const float widths[] = {0.5f, -1.0f, 0.0f, 1e30f, nan};
  const float metrics[][2] = {{0.8f, -0.2f}, {0.0f, 0.0f}, {nan, inf}};
  for (const PelBox& c : clips) {
    for (const auto& m : linear) {
      for (float e : origins) {
        for (float f : origins) {
          for (float w : widths) {
            for (const auto& asc_desc : metrics) {
              for (int32_t vertical : {0, 1}) {
                const PelMatrix matrix = {m[0], m[1], m[2], m[3], e, f};
                ASSERT_EQ(glyph_outside_clip(matrix, w, vertical, asc_desc[0], asc_desc[1], c),
                          glyph_box_outside_clip(matrix, w, vertical, asc_desc[0], asc_desc[1], c))
                    << m[0] << " " << m[1] << " " << m[2] << " " << m[3] << " at " << e << ","
                    << f << " width " << w << " vertical " << vertical;
              }
            }
          }
        }
      }
    }
  }
}

TEST(TextShowing, ZeroFontSizeKeepsBareWidthsAndIsNeverClipped) {
  ContentFixture f;
  f.add_font("F1", {{-1, 0.5f}});
  f.page_rect = PelBox{0, 0, 10, 10};
  EXPECT_EQ(f.run("BT /F1 0 Tf 5 Tc 500 500 Td (ab) Tj ET").size(), 2u);
}

TEST(TextShowing, BidiFlagFollowsTheCharacterClasses) {
  ContentFixture f;
  f.add_font("F1", {{-1, 0.5f}},
             {{'a', {0x05D0}}, {'1', {'1'}}, {' ', {' '}}, {'b', {0x05D1}}, {'l', {'l'}}});
  const auto chars = f.run("BT /F1 10 Tf (a1 b l ) Tj ET");
  std::vector<bool> right_to_left;
  for (const PelCharRecord& c : chars) right_to_left.push_back(c.bidi != kCharLeftToRight);
  EXPECT_EQ(right_to_left, (std::vector<bool>{true, false, false, true, true, false, false}));
}

}  // namespace
}  // namespace PelExtract
