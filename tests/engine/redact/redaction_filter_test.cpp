#include "redact/redaction_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/support/written_document.h"

using namespace PelExtract;

namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
using PelTest::text_of;

// Fonts of one stream: F1 with one-byte codes; widths given per code.
struct Fonts {
  FontWidthMaps widths;
  FontCodeBytes code_bytes;
  FontCodespaceRanges ranges;
  FontVerticalMetricsMap vertical;

  explicit Fonts(CodeWidthMap map = {{'A', 0.5f}, {'B', 0.5f}, {'C', 0.5f}, {'D', 0.5f}}) {
    widths["F1"] = std::make_shared<const CodeWidthMap>(std::move(map));
  }
};

std::string filter(std::string_view content, const std::vector<PelRedactRect>& rects,
                   const Fonts& fonts = Fonts(),
                   std::shared_ptr<const FormXObjectMap> forms = nullptr,
                   PelObjectContents* objects = nullptr) {
  return filter_content_stream(bytes_of(content), {1, 0, 0, 1, 0, 0}, rects, fonts.widths,
                               fonts.code_bytes, fonts.ranges, fonts.vertical, forms, objects, 0);
}

}  // namespace

// Glyphs at size 10 with width 0.5 span 5 units; A at x 0..5, B at 5..10, y -2..8.
TEST(RedactionFilter, TextShowingRewrites) {
  struct Case {
    std::string content;
    std::vector<PelRedactRect> rects;
    std::string expected;
  } cases[] = {
      {"BT /F1 10 Tf 0 0 Td (AB) Tj ET", {{20, 20, 30, 30}},
       "BT\n /F1 10 Tf\n 0 0 Td\n[<4142>] TJ\nET\n"},
      {"BT /F1 10 Tf (AB) Tj ET", {{6, 0, 9, 5}}, "BT\n /F1 10 Tf\n[<41> -500] TJ\nET\n"},
      {"BT /F1 10 Tf (AB) Tj ET", {{1, 0, 3, 5}}, "BT\n /F1 10 Tf\n[-500 <42>] TJ\nET\n"},
      {"BT /F1 10 Tf (AB) Tj ET", {{0, 0, 10, 5}}, "BT\n /F1 10 Tf\n[-1000] TJ\nET\n"},
      // The array's own number moves B to 7..12.
      {"BT /F1 10 Tf [(A) -200 (B)] TJ ET", {{8, 0, 11, 5}},
       "BT\n /F1 10 Tf\n[<41> -200 -500] TJ\nET\n"},
      // Word spacing applies to code 32: -1000 * (0.25 + (1 + 2) / 10).
      {"BT /F1 10 Tf 1 Tc 2 Tw ( ) Tj ET", {{0, 0, 3, 5}},
       "BT\n /F1 10 Tf\n 1 Tc\n 2 Tw\n[-550] TJ\nET\n"},
      // The shrunk box of A is 0.5..4.5: touching it counts, less than a tenth of overlap not.
      {"BT /F1 10 Tf (A) Tj ET", {{4.5f, 0, 6, 5}}, "BT\n /F1 10 Tf\n[-500] TJ\nET\n"},
      {"BT /F1 10 Tf (A) Tj ET", {{4.6f, 0, 6, 5}}, "BT\n /F1 10 Tf\n[<41>] TJ\nET\n"},
      // Outside a text object nothing is removed.
      {"/F1 10 Tf (AB) Tj", {{0, 0, 10, 5}}, " /F1 10 Tf\n<4142> Tj\n"},
      {"BT /F1 10 Tf 2 1 (A) \" ET", {{50, 50, 60, 60}},
       "BT\n /F1 10 Tf\n 2 Tw\n 1 Tc\nT*\n[<41>] TJ\nET\n"},
      {"BT /F1 10 Tf 0.1 Tc (A) Tj ET", {}, "BT\n /F1 10 Tf\n 0.100000001 Tc\n[<41>] TJ\nET\n"},
      // The CTM moves the glyph boxes; a cm undone by Q no longer applies.
      {"1 0 0 1 50 50 cm BT /F1 10 Tf (A) Tj ET", {{51, 49, 54, 55}},
       " 1 0 0 1 50 50 cm\nBT\n /F1 10 Tf\n[-500] TJ\nET\n"},
      {"q 1 0 0 1 50 50 cm Q BT /F1 10 Tf (A) Tj ET", {{51, 49, 54, 55}},
       " q\n 1 0 0 1 50 50 cm\n Q\nBT\n /F1 10 Tf\n[<41>] TJ\nET\n"},
      {"q BI /W 1 /H 1 ID x EI BT ET", {}, " q\n BI /W 1 /H 1 ID x EI\nBT\nET\n"},
      // Unknown operators, stray delimiters and marked content pass through.
      {"/P <</ActualText (x)>> BDC 0 0 m 5 5 l S ) EMC foo", {},
       " /P <</ActualText (x)>> BDC\n 0 0 m\n 5 5 l\n S\n EMC\n foo\n"},
      {"Q Q q", {}, " Q\n Q\n q\n"},
      {"1 2", {}, ""},
  };
  for (const Case& c : cases) {
    const Fonts fonts({{'A', 0.5f}, {'B', 0.5f}, {' ', 0.25f}});
    EXPECT_EQ(filter(c.content, c.rects, fonts), c.expected) << c.content;
  }
}

// The removed glyphs of "'" and the double-quote operator still advance the text position, so
// the glyphs shown after them on the line keep their places.
TEST(RedactionFilter, QuoteOperatorsKeepTheAdvanceOfRemovedGlyphs) {
  EXPECT_EQ(filter("BT /F1 10 Tf 12 TL (AB) ' (CD) Tj ET", {{0, -20, 10, -10}}),
            "BT\n /F1 10 Tf\n 12 TL\nT*\n[-1000] TJ\n[<4344>] TJ\nET\n");
  EXPECT_EQ(filter("BT /F1 10 Tf 2 1 (A) \" (C) Tj ET", {{1, 0, 3, 5}}),
            "BT\n /F1 10 Tf\n 2 Tw\n 1 Tc\nT*\n[-600] TJ\n[<43>] TJ\nET\n");
}

TEST(RedactionFilter, CodeSpaceRangesPickTheCodeLength) {
  Fonts fonts({{0x41, 0.5f}, {0x8140, 1.0f}});
  fonts.ranges["F1"] = std::make_shared<const PelCodeSpaceRanges>(
      PelCodeSpaceRanges{{2, 0x8140, 0x9FFC}, {1, 0x00, 0x80}});
  // 0x41 then 0x8140 (10 units wide at 5..15).
  EXPECT_EQ(filter("BT /F1 10 Tf <418140> Tj ET", {{8, 0, 12, 5}}, fonts),
            "BT\n /F1 10 Tf\n[<41> -1000] TJ\nET\n");
  // Two bytes per code without ranges: one code 0x4142 of the default width.
  Fonts two;
  two.code_bytes["F1"] = 2;
  std::vector<PelRedactSegment> segments;
  PelRedactTextState state;
  state.font_name = "F1";
  state.font_size = 10;
  segments = redact_shown_string({0x41, 0x42, 0x43}, state, {1, 0, 0, 1, 0, 0}, {{0, 0, 2, 2}},
                                 two.widths, two.code_bytes, two.ranges, two.vertical);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_TRUE(segments[0].is_number);
  EXPECT_FLOAT_EQ(segments[0].number, -500.0f);
  EXPECT_EQ(text_of(segments[1].bytes), "C");
  EXPECT_FLOAT_EQ(state.text_matrix[4], 10.0f);  // both codes advance 0.5 * 10
}

namespace {

PelFormXObject make_form(std::string_view content, int32_t number, PelMatrix matrix,
                         const Fonts& fonts) {
  PelFormXObject form;
  form.content = std::make_shared<const std::vector<uint8_t>>(bytes_of(content));
  form.object_number = number;
  form.matrix = matrix;
  form.widths = fonts.widths;
  return form;
}

}  // namespace

// A marked-content sequence loses the text standing for its glyphs (/ActualText, /Alt, /E) once
// any of them is removed, also when the removal happens inside a form it draws; otherwise it stays.
TEST(RedactionFilter, MarkedTextOfRemovedGlyphsIsDropped) {
  struct Case {
    std::string content;
    std::vector<PelRedactRect> rects;
    std::string expected;
  } cases[] = {
      {"/Span <</ActualText (Top Secret) /MCID 3>> BDC BT /F1 10 Tf (AB) Tj ET EMC",
       {{0, 0, 10, 5}},
       " /Span << /MCID 3>> BDC\nBT\n /F1 10 Tf\n[-1000] TJ\nET\n EMC\n"},
      // Only B removed: the entry still goes, A is read from its own glyph.
      {"/Span<</Alt<546F70>/E (x y)/Lang (en)>>BDC BT /F1 10 Tf (AB) Tj ET EMC",
       {{6, 0, 9, 5}},
       " /Span <</Lang (en)>> BDC\nBT\n /F1 10 Tf\n[<41> -500] TJ\nET\n EMC\n"},
      // The outer sequence holds the removed glyph too; a sibling sequence without removals
      // keeps its text; an unclosed sequence is handled at the end.
      {"/P <</ActualText (outer)>> BDC /S <</ActualText (kept)>> BDC EMC "
       "/S <</ActualText (gone) /ActualTextX 1>> BDC BT /F1 10 Tf (A) Tj ET EMC EMC "
       "/P <</E (open)>> BDC BT /F1 10 Tf (A) Tj ET",
       {{0, 0, 5, 5}},
       " /P <<>> BDC\n /S <</ActualText (kept)>> BDC\n EMC\n /S << /ActualTextX 1>> BDC\nBT\n"
       " /F1 10 Tf\n[-500] TJ\nET\n EMC\n EMC\n /P <<>> BDC\nBT\n /F1 10 Tf\n[-500] TJ\nET\n"},
      {"/Span <</ActualText (AB)>> BDC BT /F1 10 Tf (AB) Tj ET EMC", {{50, 50, 60, 60}},
       " /Span <</ActualText (AB)>> BDC\nBT\n /F1 10 Tf\n[<4142>] TJ\nET\n EMC\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(filter(c.content, c.rects), c.expected) << c.content;

  auto forms = std::make_shared<FormXObjectMap>();
  (*forms)["Fm1"] = make_form("BT /F1 10 Tf (A) Tj ET", 4, {1, 0, 0, 1, 0, 0}, Fonts());
  PelObjectContents objects;
  EXPECT_EQ(filter("/Span <</ActualText (in form)>> BDC /Fm1 Do EMC", {{0, 0, 5, 5}}, Fonts(),
                   forms, &objects),
            " /Span <<>> BDC\n /Fm1 Do\n EMC\n");
}

TEST(RedactionFilter, FormDrawnTwiceKeepsTheRemovalsOfBothPlacements) {
  Fonts fonts;
  auto forms = std::make_shared<FormXObjectMap>();
  (*forms)["Fm1"] = make_form("BT /F1 10 Tf (AB) Tj ET", 7, {1, 0, 0, 1, 0, 0}, Fonts());
  PelObjectContents objects;
  // A goes at the first placement (x 100..105), B at the second (x 5..10).
  const std::string page = filter("q 1 0 0 1 100 0 cm /Fm1 Do Q /Fm1 Do",
                                  {{101, 0, 104, 5}, {6, 0, 9, 5}}, Fonts(), forms, &objects);
  EXPECT_EQ(page, " q\n 1 0 0 1 100 0 cm\n /Fm1 Do\n Q\n /Fm1 Do\n");
  ASSERT_EQ(objects.count(7), 1u);
  EXPECT_EQ(text_of(objects[7]), "BT\n /F1 10 Tf\n[-500 -500] TJ\nET\n");
  // A form the stream's resources do not hold, or one without content, is left alone.
  objects.clear();
  (*forms)["Empty"] = make_form("", 8, {1, 0, 0, 1, 0, 0}, Fonts());
  EXPECT_EQ(filter("/Missing Do /Empty Do 5 Do", {{0, 0, 1000, 1000}}, Fonts(), forms, &objects),
            " /Missing Do\n /Empty Do\n 5 Do\n");
  EXPECT_TRUE(objects.empty());
}

TEST(RedactionFilter, FormsUseTheirOwnFontsAndMatrix) {
  Fonts page_fonts;
  Fonts form_fonts({{'A', 1.0f}});  // the form's F1 is twice as wide
  auto forms = std::make_shared<FormXObjectMap>();
  (*forms)["Fm1"] = make_form("BT /F1 10 Tf (AA) Tj ET", 3, {2, 0, 0, 2, 0, 0}, form_fonts);
  PelObjectContents objects;
  // Second A at 10..20 in form space, 20..40 on the page.
  filter("/Fm1 Do", {{25, 0, 35, 5}}, page_fonts, forms, &objects);
  EXPECT_EQ(text_of(objects[3]), "BT\n /F1 10 Tf\n[<41> -1000] TJ\nET\n");
}

TEST(RedactionFilter, SelfDrawingAndExplodingFormsAreBounded) {
  auto forms = std::make_shared<FormXObjectMap>();
  PelFormXObject self = make_form("/Fm1 Do BT /F1 10 Tf (A) Tj ET", 5, {1, 0, 0, 1, 0, 0}, Fonts());
  self.uses_parent_forms = true;
  (*forms)["Fm1"] = self;
  PelObjectContents objects;
  EXPECT_EQ(filter("/Fm1 Do", {{0, 0, 10, 10}}, Fonts(), forms, &objects), " /Fm1 Do\n");
  EXPECT_EQ(text_of(objects[5]), " /Fm1 Do\nBT\n /F1 10 Tf\n[-500] TJ\nET\n");

  // Fifty draws of itself per level would be 50^8 runs without the page's budget.
  std::string many;
  for (int i = 0; i < 50; ++i) many += "/Fm1 Do ";
  PelFormXObject web = make_form(many, 6, {1, 0, 0, 1, 0, 0}, Fonts());
  web.uses_parent_forms = true;
  (*forms)["Fm1"] = web;
  objects.clear();
  filter("/Fm1 Do", {}, Fonts(), forms, &objects);
  EXPECT_EQ(objects.size(), 1u);
}

TEST(RedactionFilter, HostileNestingIsBounded) {
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "q 1 0 0 1 1 1 cm ";
  content += "BT /F1 10 Tf (A) Tj ET";
  for (int i = 0; i < 5000; ++i) content += " Q";
  content += " BT /F1 10 Tf (A) Tj ET";
  // Deep q: the glyph inside is moved by 5000, the one after every Q is back at the origin.
  const std::string out = filter(content, {{1, 0, 3, 5}});
  EXPECT_NE(out.find("[<41>] TJ\nET\n Q"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 13), "[-500] TJ\nET\n");
  EXPECT_EQ(filter(std::string(200000, '['), {}), "");
}

TEST(RedactionFilter, LongOperandListsAndArraysAreBounded) {
  // Every operand before an operator is written back, however many there are.
  std::string numbers;
  for (int i = 0; i < 200000; ++i) numbers += "1 ";
  std::string out = filter(numbers + "0 0 0 0 cm", {});
  EXPECT_EQ(out.size(), 200000 * 2 + 4 * 2 + 4u);
  EXPECT_EQ(out.substr(out.size() - 12), " 0 0 0 0 cm\n");
  // An array holds at most 65536 elements; the rest of it is skipped.
  std::string shown = "BT /F1 10 Tf [";
  for (int i = 0; i < 100000; ++i) shown += "(A) ";
  out = filter(shown + "] TJ ET", {});
  size_t glyphs = 0;
  for (size_t at = out.find("<41>"); at != std::string::npos; at = out.find("<41>", at + 1))
    ++glyphs;
  EXPECT_EQ(glyphs, 65536u);
  EXPECT_EQ(out.substr(out.size() - 8), "] TJ\nET\n");
}

TEST(RedactionFilter, MatrixRectBbox) {
  EXPECT_EQ(matrix_rect_bbox({0, 0, 100, 50}, {1, 0, 0, -1, 0, 792}),
            (PelRedactRect{0, 742, 100, 792}));
  EXPECT_EQ(matrix_rect_bbox({100, 50, 0, 0}, {0, 1, -1, 0, 10, 0}),
            (PelRedactRect{-40, 0, 10, 100}));
}
