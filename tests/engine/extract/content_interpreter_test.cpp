#include "extract/content_interpreter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/color_conversion.h"
#include "pdf/limits.h"
#include "tests/engine/extract/content_test_support.h"

namespace PelExtract {
namespace {

using testing::ContentFixture;
using testing::make_form;

// F1: 'a' and 'b' 0.5 em wide, space 0.25 em.
ContentFixture text_fixture() {
  ContentFixture f;
  f.add_font("F1", {{'a', 0.5f}, {'b', 0.5f}, {' ', 0.25f}});
  return f;
}

struct PositionCase {
  const char* name;
  const char* content;
  float b_x;  // origin of the glyph 'b'
  float b_y;
};

TEST(ContentInterpreter, TextPositioningOperators) {
  const PositionCase cases[] = {
      {"Td", "BT /F1 10 Tf 100 200 Td (ab) Tj ET", 105, 200},
      {"Tc", "BT /F1 10 Tf 1 Tc 100 200 Td (ab) Tj ET", 106, 200},
      {"Tw on a one-byte space", "BT /F1 10 Tf 2 Tw 100 200 Td (a b) Tj ET", 109.5f, 200},
      {"Tz", "BT /F1 10 Tf 50 Tz 100 200 Td (ab) Tj ET", 102.5f, 200},
      {"Ts", "BT /F1 10 Tf 3 Ts 100 200 Td (ab) Tj ET", 105, 203},
      {"TJ adjustment", "BT /F1 10 Tf 100 200 Td [(a) -250 (b)] TJ ET", 107.5f, 200},
      {"TJ with scaling", "BT /F1 10 Tf 50 Tz 100 200 Td [(a) -250 (b)] TJ ET", 103.75f, 200},
      {"Tm", "BT /F1 10 Tf 2 0 0 2 10 10 Tm (ab) Tj ET", 20, 10},
      {"cm", "1 0 0 1 50 5 cm BT /F1 10 Tf 100 200 Td (ab) Tj ET", 155, 205},
      {"TD sets leading", "BT /F1 10 Tf 100 200 Td 0 -14 TD T* (b) Tj ET", 100, 172},
      {"TL and '", "BT /F1 10 Tf 14 TL 100 200 Td (b) ' ET", 100, 186},
      {"\" sets Tw and Tc", "BT /F1 10 Tf 10 TL 100 200 Td 2 1 (a b) \" ET", 111.5f, 190},
      {"Td relative to the line", "BT /F1 10 Tf 100 200 Td (a) Tj 5 0 Td (b) Tj ET", 105, 200},
      {"q/Q restore the ctm", "q 2 0 0 2 0 0 cm Q BT /F1 10 Tf 100 200 Td (ab) Tj ET", 105, 200},
  };
  for (const PositionCase& c : cases) {
    ContentFixture f = text_fixture();
    bool found = false;
    for (const PelCharRecord& ch : f.run(c.content)) {
      if (ch.code_point != 'b') continue;
      found = true;
      EXPECT_NEAR(ch.origin[0], c.b_x, 1e-3) << c.name;
      EXPECT_NEAR(ch.origin[1], c.b_y, 1e-3) << c.name;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

// Viewers and other readers show text outside BT ... ET, from the text matrix in force; so does
// extraction, so that what is read there can be redacted too.
TEST(ContentInterpreter, TextOutsideBtEtIsShownAndQuoteMoves) {
  ContentFixture f = text_fixture();
  EXPECT_EQ(f.run("/F1 10 Tf (a) Tj [(b)] TJ (c) ' 1 2 (d) \"").size(), 4u);
  const auto after_et = f.run("BT /F1 10 Tf 0 100 Td (a) Tj ET (b) Tj");
  ASSERT_EQ(after_et.size(), 2u);
  EXPECT_NEAR(after_et[1].origin[0], after_et[0].origin[0] + 5, 1e-3);
  // ' moves to the next line even when it has no string to show.
  const auto chars = f.run("BT /F1 10 Tf 10 TL 0 100 Td 5 ' (a) Tj ET");
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_NEAR(chars[0].origin[1], 90, 1e-3);
}

TEST(ContentInterpreter, OperandsOfTheWrongTypeDoNothingAndDoNotLinger) {
  ContentFixture f = text_fixture();
  const auto chars = f.run("BT /F1 10 Tf /x Tc 100 200 Td 1 2 /y Td (ab) Tj 7 Tc ET");
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_NEAR(chars[1].origin[0], 105, 1e-3);  // neither Tc nor the second Td applied
  // An operator empties the operands: 'Tc' after 'n' sees no number.
  const auto next = f.run("BT /F1 10 Tf 100 200 Td 5 n Tc (ab) Tj ET");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_NEAR(next[1].origin[0], 105, 1e-3);
}

TEST(ContentInterpreter, LongOperandRunsKeepTheLatestOperands) {
  // Operands that no operator takes are dropped from the oldest once they pile up.
  ContentFixture f = text_fixture();
  std::string content;
  for (size_t i = 0; i < 3 * kContentMaxOperands + 7; ++i) content += "1 ";
  content += "0 0 1 rg BT /F1 10 Tf (a) Tj ET";
  EXPECT_EQ(f.run(content).at(0).color, 0x0000FF);
}

TEST(ContentInterpreter, FontSelection) {
  ContentFixture f = text_fixture();
  PelFontVerticalMetrics metrics;
  metrics.base_name = "Times-Bold";
  metrics.bold = true;
  metrics.serif = true;
  f.vertical_metrics["F2"] = metrics;
  f.vertical_metrics["F3"] = PelFontVerticalMetrics{};
  f.font_matrices["F4"] = {1, 0, 0.2f, 1, 0, 0};

  auto first = [&](const char* content) { return f.run(content).at(0); };
  const PelCharRecord unknown = first("BT /Nope 9 Tf (a) Tj ET");
  EXPECT_EQ(unknown.font, "Nope");
  EXPECT_TRUE(unknown.serif);
  EXPECT_FALSE(unknown.bold);
  EXPECT_NEAR(f.run("BT /Nope 10 Tf (ab) Tj ET").at(1).origin[0], 5.5f, 1e-3);  // 0.55 em

  const PelCharRecord base = first("BT /F2 9 Tf (a) Tj ET");
  EXPECT_EQ(base.font, "Times-Bold");
  EXPECT_TRUE(base.bold);
  EXPECT_EQ(first("BT /F3 9 Tf (a) Tj ET").font, "F3");  // empty base name: resource name
  EXPECT_TRUE(first("BT /ABCDEF+Foo-Heavy 9 Tf (a) Tj ET").bold);
  EXPECT_TRUE(first("BT /F4 9 Tf (a) Tj ET").italic);
  // No Tf at all: "Unknown" at size 12.
  const PelCharRecord none = first("BT (a) Tj ET");
  EXPECT_EQ(none.font, "Unknown");
}

// The text matrices are no part of the graphics state: what moves the text inside q ... Q stays.
TEST(ContentInterpreter, QRestoresFontAndColoursButNotTheTextMatrices) {
  ContentFixture f = text_fixture();
  PelFontVerticalMetrics mono;
  mono.base_name = "Courier";
  mono.monospace = true;
  mono.serif = false;
  f.vertical_metrics["F2"] = mono;
  const auto chars = f.run(
      "BT /F1 10 Tf 100 200 Td 0 0 1 rg q /F2 20 Tf 1 0 0 rg 2 0 0 2 0 0 Tm Q (ab) Tj ET");
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].font, "F1");
  EXPECT_FALSE(chars[0].monospace);
  EXPECT_TRUE(chars[0].serif);
  EXPECT_EQ(chars[0].color, 0x0000FF);
  EXPECT_NEAR(chars[1].origin[0], 10, 1e-3);
  EXPECT_NEAR(chars[1].origin[1], 0, 1e-3);
  const auto moved = f.run("BT /F1 10 Tf 40 200 Td (a) Tj q 120 0 Td Q (b) Tj ET");
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_NEAR(moved[1].origin[0], 160, 1e-3);
  EXPECT_NEAR(moved[1].origin[1], 200, 1e-3);
  // Q with nothing saved does nothing.
  EXPECT_EQ(f.run("Q Q BT /F1 10 Tf 1 0 0 rg (a) Tj ET").at(0).color, 0xFF0000);
}

TEST(ContentInterpreter, GraphicsStateStackDepthIsCapped) {
  ContentFixture f = text_fixture();
  const size_t depth = kContentMaxGraphicsStateDepth + 500;
  std::string content = "0 0 1 rg ";
  for (size_t i = 0; i < depth; ++i) content += "q ";
  content += "1 0 0 rg ";
  for (size_t i = 0; i < depth; ++i) content += "Q ";
  content += "BT /F1 10 Tf (a) Tj ET";
  // Every Q pairs with its q, also past the cap: the outermost colour comes back.
  EXPECT_EQ(f.run(content).at(0).color, 0x0000FF);
  // Saved states share their colour-space definitions instead of copying them.
  PelGraphicsState state;
  state.fill_space = std::make_shared<const PelColorSpaceDef>(
      make_color_space_def(ColorSpaceKind::DeviceN, 4));
  const PelGraphicsState saved = state;
  EXPECT_EQ(saved.fill_space.get(), state.fill_space.get());
}

TEST(ContentInterpreter, RenderModeAndColours) {
  struct Case {
    const char* ops;
    int32_t color;
  };
  const Case cases[] = {
      {"1 0 0 rg 0 1 0 RG 0 Tr", 0xFF0000},
      {"1 0 0 rg 0 1 0 RG 1 Tr", 0x00FF00},
      {"1 0 0 rg 0 1 0 RG 5 Tr", 0x00FF00},
      {"1 0 0 rg 0 1 0 RG 3 Tr", 0xFF0000},   // invisible text is still extracted
      {"1 0 0 rg 0 1 0 RG 9 Tr", 0xFF0000},   // 9 clamps to 7
      {"1 0 0 rg 0 1 0 RG 0.6 Tr", 0x00FF00},  // rounds to 1
      {"1 0 0 rg 0 1 0 RG 4.5 Tr", 0x00FF00},  // half away from zero: 5
      {"0.5 g", 0x808080},
      {"0 0 0 1 k", cmyk_to_rgb(0, 0, 0, 1)},
      {"2 -1 0.5 rg", 0xFF0080},
      {"/DeviceRGB cs 0 0 1 sc", 0x0000FF},
      {"/CS0 cs 1 scn", 0xFFFFFF},
      {"/DeviceRGB CS 0 0 1 SC 1 Tr", 0x0000FF},
  };
  for (const Case& c : cases) {
    ContentFixture f = text_fixture();
    f.color_spaces["CS0"] = make_color_space_def(ColorSpaceKind::Gray, 1);
    const std::string content = std::string(c.ops) + " BT /F1 10 Tf (a) Tj ET";
    EXPECT_EQ(f.run(content).at(0).color, c.color) << c.ops;
  }
}

TEST(ContentInterpreter, ClipFromPathsAndThePageRectangle) {
  struct Case {
    const char* content;
    const char* expected;
  };
  // 'a' at size 10 spans 5 units wide, 8 up and 2 down from its origin.
  const Case cases[] = {
      {"0 0 50 50 re W n BT /F1 10 Tf 20 20 Td (a) Tj ET", "a"},
      {"0 0 50 50 re W n BT /F1 10 Tf 60 20 Td (a) Tj ET", ""},
      {"0 0 50 50 re W n BT /F1 10 Tf 50 20 Td (a) Tj ET", ""},     // touches the edge
      {"0 0 50 50 re W n BT /F1 10 Tf 49.9 20 Td (a) Tj ET", "a"},  // overlaps a little
      {"0 0 50 50 re W n BT /F1 10 Tf -4.9 20 Td (a) Tj ET", "a"},
      {"W n BT /F1 10 Tf 500 500 Td (a) Tj ET", "a"},  // no path: no clip
      {"0 0 50 50 re W n 60 60 10 10 re W n BT /F1 10 Tf 20 20 Td (a) Tj ET", ""},  // inverted
      {"0 0 50 50 re n BT /F1 10 Tf 60 20 Td (a) Tj ET", "a"},  // a path without W
      {"q 0 0 50 50 re W n Q BT /F1 10 Tf 60 20 Td (a) Tj ET", "a"},
      {"0 0 m 50 0 l 50 50 l h W n BT /F1 10 Tf 60 20 Td (a) Tj ET", ""},
  };
  for (const Case& c : cases) {
    ContentFixture f = text_fixture();
    std::string text;
    for (const PelCharRecord& ch : f.run(c.content)) text += static_cast<char>(ch.code_point);
    EXPECT_EQ(text, c.expected) << c.content;
  }
  ContentFixture f = text_fixture();
  f.page_rect = PelBox{0, 0, 100, 100};
  EXPECT_EQ(f.run("BT /F1 10 Tf 200 20 Td (a) Tj -150 0 Td (b) Tj ET").size(), 1u);
}

TEST(ContentInterpreter, ImageDoInsideTextAddsAnImageBlock) {
  ContentFixture f = text_fixture();
  PelImageXObject image;
  image.obj_id = 7;
  image.width = 1;
  image.height = 1;
  image.color_space = "DeviceGray";
  image.bits_per_component = 8;
  image.data = std::make_shared<const std::vector<uint8_t>>(1, 0x80);
  f.images["Im0"] = image;
  f.images["Fm0_Im1"] = image;
  f.images["Im1"] = image;
  f.images["Im1"].width = 2;
  (*f.forms)["Fm0"] = make_form("/Im1 Do");
  (*f.forms)["Fm1"] = make_form("/Im1 Do");
  f.run("BT /F1 10 Tf (a) Tj q 20 0 0 10 5 6 cm /Im0 Do Q (b) Tj ET /Nothing Do /Fm0 Do /Fm1 Do");
  std::vector<const PelBlockRecord*> images;
  for (const PelBlockRecord& block : f.builder.blocks) {
    if (block.type == kImageBlock) images.push_back(&block);
  }
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0]->bbox, (PelBox{5, 6, 25, 16}));
  EXPECT_EQ(images[1]->picture().width, 1);  // the form path finds "Fm0_Im1" first
  EXPECT_EQ(images[2]->picture().width, 2);  // no "Fm1_Im1": the bare name
  // The text after the image opens a new block.
  EXPECT_EQ(f.builder.blocks.size(), 5u);
}

// A chain of `levels` forms below the page, each showing 'x' and drawing the next.
std::shared_ptr<const FormXObjectMap> form_chain(int levels) {
  std::shared_ptr<const FormXObjectMap> next;
  for (int i = 0; i < levels; ++i) {
    auto map = std::make_shared<FormXObjectMap>();
    (*map)["Fm"] = make_form("BT (x) Tj ET /Fm Do", next);
    (*map)["Fm"].matrix = {1, 0, 0, 1, 10, 0};  // each level 10 units further right
    next = map;
  }
  return next;
}

TEST(ContentInterpreter, NestedFormsStopAtTheDepthLimit) {
  ContentFixture f;
  f.forms = std::const_pointer_cast<FormXObjectMap>(form_chain(kContentMaxFormDepth + 1));
  EXPECT_EQ(f.run("/Fm Do").size(), static_cast<size_t>(kContentMaxFormDepth));
  f.forms = std::const_pointer_cast<FormXObjectMap>(form_chain(kContentMaxFormDepth));
  EXPECT_EQ(f.run("/Fm Do").size(), static_cast<size_t>(kContentMaxFormDepth));
}

TEST(ContentInterpreter, FormsInheritColourAndClipButNotTheirStateBack) {
  ContentFixture f = text_fixture();
  PelFormXObject form = make_form("BT /F1 10 Tf 0 0 Td (a) Tj ET 0 1 0 rg 5 0 0 5 0 0 cm");
  form.matrix = {1, 0, 0, 1, 30, 40};
  form.resources.widths = f.widths;
  (*f.forms)["Fm0"] = form;
  (*f.forms)["Empty"] = make_form("");
  const auto chars = f.run("1 0 0 rg 1 0 0 1 10 10 cm /Fm0 Do /Empty Do BT /F1 10 Tf (b) Tj ET");
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].color, 0xFF0000);
  EXPECT_NEAR(chars[0].origin[0], 40, 1e-3);
  EXPECT_NEAR(chars[0].origin[1], 50, 1e-3);
  EXPECT_EQ(chars[1].color, 0xFF0000);
  EXPECT_NEAR(chars[1].origin[0], 10, 1e-3);
  // A form is clipped by the clip in force where it is drawn.
  EXPECT_TRUE(f.run("0 0 5 5 re W n /Fm0 Do").empty());
}

TEST(ContentInterpreter, FormsDrawingEachOtherStayWithinThePageBudget) {
  // Each form draws its sibling twice: without a budget 2^32 runs at the depth limit.
  ContentFixture f;
  PelFormXObject a = make_form("BT (a) Tj ET /B Do /B Do");
  PelFormXObject b = make_form("/A Do /A Do");
  a.uses_parent_forms = true;
  b.uses_parent_forms = true;
  (*f.forms)["A"] = a;
  (*f.forms)["B"] = b;
  const auto chars = f.run("/A Do");
  EXPECT_EQ(f.forms_entered, kContentMaxFormsPerPage);
  EXPECT_FALSE(chars.empty());
}

TEST(ContentInterpreter, AFormBeingDrawnIsNotEnteredAgain) {
  // Document forms (object numbers) drawing themselves or each other: each runs once per path,
  // as viewers refuse the cycle.
  ContentFixture f;
  PelFormXObject a = make_form("BT (a) Tj ET /B Do /A Do");
  PelFormXObject b = make_form("BT (b) Tj ET /A Do /B Do");
  a.object_number = 10;
  b.object_number = 11;
  a.uses_parent_forms = true;
  b.uses_parent_forms = true;
  (*f.forms)["A"] = a;
  (*f.forms)["B"] = b;
  EXPECT_EQ(f.text("/A Do"), U"ab");
  EXPECT_EQ(f.forms_entered, 2);
  // Drawn again beside itself, not inside itself, a form runs again.
  EXPECT_EQ(f.text("/B Do /B Do"), U"baba");
  EXPECT_EQ(f.forms_entered, 4);
}

TEST(ContentInterpreter, OperatorBudgetEndsThePage) {
  // Forms of 4096 operators drawn 4096 times exceed the operator budget and stop there.
  ContentFixture f;
  std::string body;
  for (int i = 0; i < 4096; ++i) body += "n ";
  (*f.forms)["Fm"] = make_form(body);
  std::string page;
  for (int i = 0; i < 4200; ++i) page += "/Fm Do ";
  page += "BT (a) Tj ET";
  EXPECT_TRUE(f.run(page).empty());
  EXPECT_EQ(f.operators_run, kContentMaxOperatorsPerPage + 1);
}

TEST(ContentInterpreter, LongOperandsAndContentCountAgainstThePageBudget) {
  // A form of one operator reading a long text array, drawn many times: each element is work.
  ContentFixture f;
  std::string array = "BT [";
  while (array.size() < (size_t{1} << 16)) array += "-1 ";
  (*f.forms)["Fm"] = make_form(array + "] TJ ET");
  std::string page;
  for (int i = 0; i < 1000; ++i) page += "/Fm Do ";
  EXPECT_TRUE(f.run(page + "BT (a) Tj ET").empty());
  EXPECT_GT(f.operators_run, kContentMaxOperatorsPerPage);
  EXPECT_EQ(f.text("/Fm Do BT (a) Tj ET"), U"a");

  // A form of few operators among a long comment, read again at each of its drawings.
  (*f.forms)["Fm"] = make_form("n %" + std::string(size_t{1} << 20, 'x') + "\nn");
  page.clear();
  for (int i = 0; i < 300; ++i) page += "/Fm Do ";
  EXPECT_TRUE(f.run(page + "BT (a) Tj ET").empty());
  EXPECT_GT(f.content_bytes_read, kContentMaxBytesPerPage);
  EXPECT_LT(f.operators_run, 2000);
}

TEST(ContentInterpreter, InlineImagesAndStrayBytesAreSkipped) {
  ContentFixture f = text_fixture();
  EXPECT_EQ(f.text("BI /W 1 /H 1 ID \x01\x02 EI BT /F1 10 Tf ) } (a) Tj ET"), U"a");
  EXPECT_TRUE(f.run("BT /F1 10 Tf BI /W 1 ID (a) Tj ET").empty());  // no EI: the rest is data
}

// A dictionary that never closes consumes the rest of the content; nothing is read past it
// (the sanitizer build checks the bound).
TEST(ContentInterpreter, UnbalancedDictionaryEndsTheContent) {
  ContentFixture f = text_fixture();
  for (const char* content : {"BT /F1 10 Tf (a) Tj ET <<", "BT /F1 10 Tf (a) Tj ET << /A 1",
                              "BT /F1 10 Tf (a) Tj ET [ << /A", "BT /F1 10 Tf (a) Tj ET BI <<"}) {
    EXPECT_EQ(f.text(content), U"a") << content;
  }
}

TEST(ContentInterpreter, VerticalWriting) {
  ContentFixture f;
  PelFontVerticalMetrics metrics;
  metrics.vertical = 1;
  f.vertical_metrics["V"] = metrics;
  f.code_bytes["V"] = 2;
  W2MetricsMap w2;
  w2[1] = PelW2Metrics{-2.0f, 0.5f, 0.88f};
  f.w2["V"] = std::make_shared<const W2MetricsMap>(w2);
  // Glyph 1 advances 2 em down; glyph 2 (no /W2 entry) 1 em; TJ moves along (c, d) unscaled.
  const auto chars = f.run("BT /V 10 Tf 50 Tz 2 Tw 100 500 Td <00010002> Tj [-100 <0002>] TJ ET");
  ASSERT_EQ(chars.size(), 3u);
  // Origins are the position vector away from the pen: x - vx*s, y - vy*s.
  EXPECT_NEAR(chars[0].origin[0], 100 - 5.0f, 1e-3);
  // The record's origin is where the glyph starts; its advance (w1y * size) runs down from there.
  EXPECT_NEAR(chars[0].origin[1], 500 - 8.8f, 1e-3);
  EXPECT_NEAR(chars[1].origin[0], 100 - 0.275f * 10, 1e-3);
  EXPECT_NEAR(chars[1].origin[1], 500 - 20 - 8.8f, 1e-3);
  EXPECT_NEAR(chars[2].origin[1], 500 - 20 - 10 + 1 - 8.8f, 1e-3);
}

}  // namespace
}  // namespace PelExtract
