#include "extract/glyph_source_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/extract/content_test_support.h"

using namespace PelExtract;
using PelExtract::testing::ContentFixture;

namespace {

// Runs `content` with a probe over `areas`; glyphs of F1 are 0.5 em wide, size 10 below.
PelGlyphSourceProbe probe_run(const std::string& content, std::vector<PelBox> areas) {
  ContentFixture f;
  f.add_font("F1", {{-1, 0.5f}});
  PelGlyphSourceProbe probe;
  probe.areas = std::move(areas);
  probe.drawings.push_back({});
  const std::vector<uint8_t> bytes(content.begin(), content.end());
  PelContentPage page{f.builder, nullptr, false};
  page.probe = &probe;
  interpret_content_stream(bytes, page, f.maps(), {});
  return probe;
}

std::string span_of(const std::string& content, const PelProbeOperator& op) {
  return content.substr(op.start, op.end - op.start);
}

}  // namespace

// A glyph box shrunk by a tenth on every side: touching that counts, grazing the glyph less does
// not. The glyph spans x 0..5 and y -2..8 at size 10 (default ascent and descent).
TEST(GlyphSourceProbe, ShrunkGlyphBoxMeetsAreas) {
  struct Case {
    PelBox area;
    bool meets;
  } cases[] = {
      {{4.5f, 0, 6, 5}, true},
      {{4.6f, 0, 6, 5}, false},
      {{-3, 7, 1, 9}, true},
      {{-3, 7.1f, 1, 9}, false},
      {{2, 2, 3, 3}, true},
  };
  for (const Case& c : cases) {
    PelGlyphSourceProbe probe;
    probe.areas = {c.area};
    EXPECT_EQ(probe_box_meets_areas(probe, {0, -2, 5, 8}), c.meets)
        << c.area[0] << " " << c.area[1];
  }
}

// The operator and string position of each glyph met are those the interpreter read, however the
// content is written: NUL as white space, text after "q BT Q" or outside BT ... ET, TJ elements.
TEST(GlyphSourceProbe, GlyphsComeWithTheirOperatorsAndPositions) {
  struct Case {
    std::string content;
    PelBox area;
    std::string operator_text;
    std::vector<uint32_t> offsets;  // of the glyphs met, in their string
    uint32_t element = 0;
  } cases[] = {
      {std::string("BT\0/F1 10 Tf (AB)\0Tj ET", 23), {6, 0, 9, 5}, "(AB)", {1}},
      {"q BT Q /F1 10 Tf (ABC) Tj", {0, 0, 10, 5}, "(ABC) Tj", {0, 1}},
      {"/F1 10 Tf (AB) Tj", {0, 0, 4, 5}, "(AB) Tj", {0}},
      {"BT /F1 10 Tf 1 0 0 1 0 0 cm [(A) -1000 (BC)] TJ ET", {16, 0, 19, 5},
       "[(A) -1000 (BC)] TJ", {0}, 2},
      {"BT /F1 10 Tf 12 TL 0 12 Td (AB) ' ET", {0, 0, 4, 5}, "(AB) '", {0}},
  };
  for (const Case& c : cases) {
    const PelGlyphSourceProbe probe = probe_run(c.content, {c.area});
    ASSERT_EQ(probe.glyphs.size(), c.offsets.size()) << c.content;
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      const PelProbeGlyph& glyph = probe.glyphs[i];
      EXPECT_EQ(glyph.offset, c.offsets[i]) << c.content;
      EXPECT_EQ(glyph.length, 1u);
      EXPECT_EQ(glyph.element, c.element) << c.content;
      EXPECT_FLOAT_EQ(glyph.adjustment, -500.0f);
      const std::string text = span_of(c.content, probe.operators[glyph.op]);
      EXPECT_NE(text.find(c.operator_text), std::string::npos) << c.content << ": " << text;
    }
  }
}

// Each drawing of a form is a run of its own, with the Do that drew it; the budget of forms per
// page marks the probe when it stops the reading.
TEST(GlyphSourceProbe, FormDrawingsAndLimits) {
  ContentFixture f;
  f.add_font("F1", {{-1, 0.5f}});
  PelFormXObject form = PelExtract::testing::make_form("BT /F1 10 Tf (A) Tj ET");
  form.object_number = 7;
  (*f.forms)["Fm1"] = form;
  PelGlyphSourceProbe probe;
  probe.areas = {{0, 0, 4, 5}};
  probe.drawings.push_back({});
  const std::string content = "q 1 0 0 1 100 0 cm /Fm1 Do Q /Fm1 Do";
  const std::vector<uint8_t> bytes(content.begin(), content.end());
  PelContentPage page{f.builder, nullptr, false};
  page.probe = &probe;
  interpret_content_stream(bytes, page, f.maps(), {});
  ASSERT_EQ(probe.drawings.size(), 3u);
  EXPECT_EQ(probe.drawings[2].parent, 0);
  EXPECT_EQ(probe.drawings[2].name, "Fm1");
  EXPECT_EQ(span_of(content, probe.operators[probe.drawings[1].do_operator]), "/Fm1 Do");
  ASSERT_EQ(probe.glyphs.size(), 1u);  // only the second drawing's glyph is under the area
  EXPECT_EQ(probe.operators[probe.glyphs[0].op].drawing, 2);
  EXPECT_FALSE(probe.limit_reached);

  std::string many;
  for (int i = 0; i < 65537; ++i) many += "/Fm1 Do ";
  PelGlyphSourceProbe limited;
  limited.drawings.push_back({});
  const std::vector<uint8_t> many_bytes(many.begin(), many.end());
  PelContentPage busy{f.builder, nullptr, false};
  busy.probe = &limited;
  interpret_content_stream(many_bytes, busy, f.maps(), {});
  EXPECT_TRUE(limited.limit_reached);
}

// In a pattern's cell, a glyph counts when any repetition of the cell puts it under a region the
// pattern was painted over; a mask's group (no steps) is not repeated.
TEST(GlyphSourceProbe, PatternCellRepetitionsMeetRegions) {
  struct Case {
    PelBox region;
    float x_step;
    float y_step;
    bool meets;
  } cases[] = {
      {{200, 100, 210, 110}, 100, 50, true},
      {{50, 0, 60, 10}, 100, 50, false},     // between two repetitions across
      {{304, 148, 306, 152}, 100, 50, true},  // the corner of one repetition
      {{304, 148, 306, 152}, -100, -50, true},
      {{-96, -46, -95, -45}, 100, 50, true},
      {{200, 100, 210, 110}, 0, 0, false},
      {{1, 1, 2, 2}, 0, 0, true},
  };
  for (const Case& c : cases) {
    PelGlyphSourceProbe probe;
    probe.areas = {{-1000, -1000, 1000, 1000}};  // page space: not used inside the cell
    probe.drawings.push_back({});
    PelProbeDrawing cell;
    cell.kind = PelProbeDrawingKind::pattern;
    cell.space = 1;
    cell.regions = {c.region};
    cell.x_step = c.x_step;
    cell.y_step = c.y_step;
    probe.drawings.push_back(cell);
    probe.current.drawing = 1;
    EXPECT_EQ(probe_box_meets_areas(probe, {0, -2, 5, 8}), c.meets)
        << c.region[0] << " " << c.region[1] << " step " << c.x_step;
  }
}
