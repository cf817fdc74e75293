#include "extract/actual_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/extract/content_test_support.h"

namespace PelExtract {
namespace {

using testing::ContentFixture;

std::vector<uint32_t> decode(std::string_view bytes) {
  return decode_pdf_text_string(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The bytes of a literal, NULs included.
template <size_t N>
std::string raw(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST(ActualText, DecodePdfTextString) {
  struct Case {
    std::string bytes;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"", {}},
      {"Ab", {'A', 'b'}},
      {raw("\x80\xA0\xAD\x81\x00z"), {0x20AC, 0x20, 0x2D, 0x2022, 'z'}},
      {"\xFE\xFF", {}},
      {raw("\xFE\xFF\x00"), {}},
      {raw("\xFE\xFF\x00\x41"), {'A'}},
      {raw("\xFF\xFE\x41\x00"), {'A'}},
      {raw("\xFE\xFF\xD8\x3D\xDE\x00"), {0x1F600}},
      {raw("\xFE\xFF\xD8\x3D\x00\x41"), {0xD83D, 'A'}},  // a lone surrogate stays at this stage
      {raw("\xFE\xFF\x00\x00\x00\x42\x00"), {'B'}},
      {"\xEF\xBB\xBF", {0xEF, 0xBB, 0xBF}},  // no UTF-8 mark: WinAnsi bytes (ï » ¿)
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes;
}

TEST(ActualText, Utf8ToCodePoints) {
  struct Case {
    std::string text;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"a\xC3\xA9", {'a', 0xE9}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\x80" "a", {'a'}},                   // stray continuation byte
      {"\xC3" "a", {'a'}},                   // broken sequence: lead byte skipped
      {"a\xE2\x82", {'a'}},                  // truncated at the end: stop
      {"\xED\xA0\x80" "b", {0x20, 0x20, 'b'}},  // surrogate: lead skipped, rest re-read
      {"\xC1\x81", {0x41}},                  // overlong forms are accepted
      {std::string("\x00", 1), {0}},
  };
  // The surrogate case re-reads A0 and 80 as stray continuation bytes: both skipped.
  for (const Case& c : cases) {
    std::vector<uint32_t> expected = c.expected;
    if (c.text.size() == 4 && c.text[0] == '\xED') expected = {'b'};
    EXPECT_EQ(utf8_to_code_points(c.text), expected) << c.text;
  }
}

TEST(ActualText, FindActualText) {
  struct Case {
    const char* dict;
    bool found;
    const char* text;
  };
  const Case cases[] = {
      {"<< /ActualText (fi) >>", true, "fi"},
      {"% note\n<< /MCID 3 /ActualText <FEFF00660069> >>", true, "fi"},
      {"<< /Alt (x) /ActualText (\\(y\\)) >>", true, "(y)"},
      {"<< /ActualText () >>", false, ""},
      {"<< /ActualText /Name >>", false, ""},
      {"<< /Inner << /ActualText (no) >> >>", false, ""},
      {"<< /actualtext (no) >>", false, ""},
      {"/ActualText (no)", false, ""},
      {"<< /ActualText <FEFF2028> >>", true, "\n"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    std::string utf8;
    EXPECT_EQ(find_actual_text(c.dict, utf8), c.found) << c.dict;
    EXPECT_EQ(utf8, c.text) << c.dict;
  }
}

// F1 shows codes as themselves, 0.5 em wide; 'L' is a ligature glyph mapped to U+FB01, 'S' a
// pointed Hebrew letter (shin, hiriq), '1' to '4' the letters of shalom (shin, lamed, vav, final
// mem).
ContentFixture actual_text_fixture() {
  ContentFixture f;
  f.add_font("F1", {{-1, 0.5f}},
             {{'L', {0xFB01}}, {'S', {0x05E9, 0x05B4}}, {'1', {0x05E9}}, {'2', {0x05DC}},
              {'3', {0x05D5}}, {'4', {0x05DD}}});
  f.properties["P1"] = "<< /MCID 4 /ActualText (Zq) >>";
  return f;
}

TEST(ActualText, MatchingAgainstShownGlyphs) {
  struct Case {
    const char* name;
    const char* content;
    std::u32string expected;
  };
  const Case cases[] = {
      {"ligature: f on the glyph, i at EMC", "/Span << /ActualText (fi) >> BDC (L) Tj EMC", U"fi"},
      {"prefix and suffix", "/Span << /ActualText (abc) >> BDC (aXc) Tj EMC", U"abc"},
      {"nothing in common", "/Span << /ActualText (ab) >> BDC (xyz) Tj EMC", U"ab"},
      {"more glyphs than text", "/Span << /ActualText (Xyz) >> BDC (Secret) Tj EMC", U"Xyz"},
      {"text used up by an earlier string",
       "/Span << /ActualText (Xyz) >> BDC (Sec) Tj (ret) Tj EMC", U"Xyz"},
      {"consumed over several strings",
       "/Span << /ActualText (abcd) >> BDC (ab) Tj (cd) Tj (e) Tj EMC", U"abcd"},
      {"middle glyphs beyond the text", "/Span << /ActualText (ac) >> BDC (aXYc) Tj EMC", U"ac"},
      {"suffix after a used-up middle", "/Span << /ActualText (abz) >> BDC (aXYZz) Tj EMC",
       U"abz"},
      {"glyphs after EMC show their own", "/Span << /ActualText (Q) >> BDC (ab) Tj EMC (c) Tj",
       U"Qc"},
      {"inner BDC flushes the outer text",
       "/Span << /ActualText (QR) >> BDC /P << /MCID 1 >> BDC (xy) Tj EMC (z) Tj EMC", U"QRxy"},
      {"inner BDC in a used-up span shows its own",
       "/Span << /ActualText (Q) >> BDC (a) Tj /P << /MCID 1 >> BDC (b) Tj EMC (c) Tj EMC",
       U"Qb"},
      {"BMC in a used-up span adds nothing",
       "/Span << /ActualText (Q) >> BDC (a) Tj /S BMC (b) Tj EMC EMC", U"Q"},
      {"inner ActualText flushes the outer one",
       "/Span << /ActualText (Q) >> BDC /Span << /ActualText (R) >> BDC (ab) Tj EMC (c) Tj EMC",
       U"QR"},
      {"DP in a span flushes it", "/Span << /ActualText (Q) >> BDC /X << /ActualText (k) >> DP "
       "(a) Tj EMC", U"Qk"},
      {"never consumed: emitted at EMC", "(a) Tj /Span << /ActualText (zy) >> BDC EMC", U"azy"},
      {"property-list name the resources lack", "/Span /MC0 BDC (ab) Tj EMC", U"ab"},
      {"property list named in the resources", "/Span /P1 BDC (ab) Tj EMC", U"Zq"},
      {"DP naming a property list", "/X /P1 DP (a) Tj", U"Zqa"},
      {"empty ActualText", "/Span << /ActualText () >> BDC (ab) Tj EMC", U"ab"},
      {"last dictionary operand with ActualText wins",
       "<< /ActualText (q) >> << /ActualText (r) >> BDC (x) Tj EMC", U"r"},
      {"DP emits at once", "/Span << /ActualText (k) >> DP (a) Tj", U"ka"},
      {"BMC hides nothing", "/Span BMC (a) Tj EMC EMC EMC", U"a"},
      {"left open: flushed at the end", "/Span << /ActualText (end) >> BDC", U"end"},
      {"short UTF-16", "/Span << /ActualText <FEFF00> >> BDC (ab) Tj EMC", U"ab"},
      {"spans that meet with the same letter",
       "/Span << /ActualText (aa) >> BDC (X) Tj EMC /Span << /ActualText (aa) >> BDC (Y) Tj EMC",
       U"aaaa"},
      {"a span's last letter before the same letter shown plainly",
       "/Span << /ActualText (ab) >> BDC (X) Tj EMC (b) Tj", U"abb"},
      // A right-to-left word in visual order, a string a letter: the first string drawn matches
      // only the text's end; the text waits for the strings that carry its start.
      {"a right-to-left word, one string a letter, last letter first",
       "/Span << /ActualText <FEFF05E905DC05D505DD> >> BDC (4) Tj (3) Tj (2) Tj (1) Tj EMC",
       U"\u05E9\u05DC\u05D5\u05DD"},
      {"the same in arrays, moved apart",
       "/Span << /ActualText <FEFF05E905DC05D505DD> >> BDC [(4)] TJ 1 0 Td [(3) -90 (2)] TJ "
       "(1) Tj EMC (!) Tj",
       U"\u05E9\u05DC\u05D5\u05DD!"},
      {"a string that matches only the text's end, alone", "/Span << /ActualText (abc) >> BDC "
       "(c) Tj EMC", U"abc"},
  };
  for (const Case& c : cases) {
    ContentFixture f = actual_text_fixture();
    const std::string content = std::string("BT /F1 10 Tf 100 100 Td ") + c.content + " ET";
    EXPECT_EQ(f.text(content), c.expected) << c.name;
  }
}

TEST(ActualText, PlacementOfEmittedText) {
  ContentFixture f = actual_text_fixture();
  // The ligature's letters share its box; text no glyph stood for is emitted at EMC at the pen.
  const auto chars = f.run(
      "BT /F1 10 Tf 100 100 Td /Span << /ActualText (fi) >> BDC (L) Tj EMC "
      "/Span << /ActualText (ab) >> BDC EMC (c) Tj ET");
  ASSERT_EQ(chars.size(), 5u);
  EXPECT_NEAR(chars[0].origin[0], 100, 1e-3);
  EXPECT_NEAR(chars[1].origin[0], 102.5, 1e-3);
  // Emitted text takes its width from the map by code point: 'i', 'a' and 'b' have none.
  EXPECT_NEAR(chars[2].origin[0], 105, 1e-3);
  EXPECT_NEAR(chars[4].origin[0], 105, 1e-3);
}

// The letters of a span's text share the box of the glyphs they stand for, in the text's order:
// the glyphs of one string or of several, more glyphs than letters or fewer.
TEST(ActualText, TextIsSharedOutOverTheGlyphsItStandsFor) {
  struct Case {
    const char* name;
    const char* content;
    std::u32string text;
    std::vector<float> origins;
  };
  const Case cases[] = {
      {"two letters over one glyph, then two over the next",
       "/Span << /ActualText (ab) >> BDC (X) Tj EMC /Span << /ActualText (bc) >> BDC (Y) Tj EMC",
       U"abbc", {100, 102.5f, 105, 107.5f}},
      {"two letters over six glyphs of two strings, then a glyph of its own",
       "/Span << /ActualText (Xy) >> BDC (Sec) Tj (ret) Tj EMC (!) Tj", U"Xy!", {100, 115, 130}},
      {"a prefix in place, the middle shared, a suffix in place",
       "/Span << /ActualText (abcz) >> BDC (aXYz) Tj EMC", U"abcz", {100, 105, 110, 115}},
      // A pointed letter drawn mark first (LibreOffice): the letter takes both glyphs' box, its
      // marks sit on it; then the same from two strings, a glyph each.
      {"a pointed letter over its two glyphs",
       "/Span << /ActualText <FEFF05E905B805C1> >> BDC (mS) Tj EMC (!) Tj", U"\u05E9\u05B8\u05C1!",
       {100, 110, 110, 110}},
      {"a pointed letter over two strings",
       "/Span << /ActualText <FEFF05DE05B4> >> BDC (m) Tj (S) Tj EMC (!) Tj", U"\u05DE\u05B4!",
       {100, 110, 110}},
      // Squeezed into a narrow glyph, the text follows its first letter as parts of it.
      {"a long text over one glyph",
       "/Span << /ActualText (tion) >> BDC (X) Tj EMC (!) Tj", U"tion!", {100, 105, 105, 105, 105}},
  };
  for (const Case& c : cases) {
    ContentFixture f = actual_text_fixture();
    const auto chars = f.run(std::string("BT /F1 10 Tf 100 100 Td ") + c.content + " ET");
    ASSERT_EQ(chars.size(), c.text.size()) << c.name;
    for (size_t k = 0; k < chars.size(); ++k) {
      EXPECT_EQ(chars[k].code_point, static_cast<int32_t>(c.text[k])) << c.name << " " << k;
      EXPECT_NEAR(chars[k].origin[0], c.origins[k], 1e-3) << c.name << " " << k;
    }
    // Each letter of a span starts a glyph of its own: none is a repeat of the one before it.
    EXPECT_FALSE(chars[0].continues_glyph) << c.name;
  }
}

// A span whose glyphs run onto the next line (a word hyphenated there) keeps its text whole on
// the line where it started, over the glyphs it could not match there.
TEST(ActualText, TextOfAWordBrokenAcrossLinesStaysOnItsFirstLine) {
  ContentFixture f = actual_text_fixture();
  const auto chars = f.run(
      "BT /F1 10 Tf 100 100 Td /Span << /ActualText (extraction) >> BDC (extrac-) Tj 0 -30 Td "
      "(tion) Tj EMC ( ok) Tj ET");
  std::u32string first_line, next_line;
  for (const PelCharRecord& ch : chars) {
    (ch.origin[1] > 90 ? first_line : next_line).push_back(static_cast<char32_t>(ch.code_point));
  }
  EXPECT_EQ(first_line, U"extraction");
  EXPECT_EQ(next_line, U" ok");
  // Glyphs matched before the line ended keep their places; the rest sits on the hyphen.
  EXPECT_NEAR(chars[5].origin[0], 125, 1e-3);
  EXPECT_NEAR(chars[6].origin[0], 130, 1e-3);
  // On one line the same span reads in place.
  EXPECT_EQ(f.text("BT /F1 10 Tf 100 100 Td /Span << /ActualText (extraction) >> BDC (extrac) Tj "
                   "(tion) Tj EMC ET"),
            U"extraction");
}

TEST(ActualText, MarkedContentDepthIsCapped) {
  ContentFixture f = actual_text_fixture();
  std::string content = "BT /F1 10 Tf /S << /ActualText (x) >> BDC ";
  for (int i = 0; i < 3000; ++i) content += "/S BMC ";
  for (int i = 0; i < 3000; ++i) content += "EMC ";
  content += "(a) Tj EMC ET";
  EXPECT_EQ(f.text(content), U"x");
}

}  // namespace
}  // namespace PelExtract
