/*
 * Tests the colour conversion layer. Fixed device rules turn gray, RGB, CMYK and Lab values into
 * packed 0xRRGGBB integers. set_color_from_components picks a rule from a colour-space definition,
 * including its alternate space, its tint function or, failing those, the number of values given;
 * set_color_from_operands does the same after skipping non-numeric operands. Failing calls must
 * leave the previous colour untouched, so most checks start from a sentinel colour. The last tests
 * cover the kind-only fallback, the Lab white point and tone curves.
 */
#include "extract/color_conversion.h"

#include <limits>

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

// Builds a definition with make_color_space_def, then overwrites the alternate kind and count. By
// default the alternate is Unset with 0 components.
PelColorSpaceDef space(ColorSpaceKind kind, int32_t components, ColorSpaceKind alt = ColorSpaceKind::Unset,
                       int32_t alt_components = 0) {
  PelColorSpaceDef def = make_color_space_def(kind, components);
  def.alt_kind = alt;
  def.alt_components = alt_components;
  return def;
}

// Builds a type-2 PDF function with one input and as many outputs as c1 has. EXPECT_TRUE only
// records a failed build, so f is returned either way.
PelPdfFunction exponential(std::vector<float> c0, std::vector<float> c1) {
  PelPdfFunctionEntries e;
  e.function_type = 2;
  e.c0 = std::move(c0);
  e.c1 = std::move(c1);
  PelPdfFunction f;
  EXPECT_TRUE(build_pdf_function(e, {}, 1, int32_t(e.c1.size()), f));
  return f;
}

TEST(ColorConversion, DeviceRules) {
  struct Case {
    const char* what;
    int32_t got;
    int32_t want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Black ink alone gives 0x231F20, not 0. Gray 0.5 gives 0x80 because 127.5 rounds up to 128.
  // Values above 1 clamp to white, and values below 0 or NaN give black. RGB 0.2 becomes 0x33 (0.2
  // * 255 = 51).
  const Case cases[] = {
      {"pure black ink", cmyk_to_rgb(0, 0, 0, 1), 0x231F20},
      {"nearly black ink", cmyk_to_rgb(0, 0, 0, 0.998f), 0x010101},
      {"cyan over black", cmyk_to_rgb(0.2f, 0, 0, 0.9f), 0x001A1A},
      {"no ink is white", cmyk_to_rgb(0, 0, 0, 0), 0xFFFFFF},
      {"gray half rounds away from zero", gray_to_rgb(0.5f), 0x808080},
      {"gray above 1", gray_to_rgb(1.5f), 0xFFFFFF},
      {"gray below 0", gray_to_rgb(-1), 0},
      {"gray not a number", gray_to_rgb(nan), 0},
      {"rgb rule", rgb_to_packed(1, 0, 0.2f), 0xFF0033},
      {"Lab white", lab_to_rgb(100, 0, 0, nullptr), 0xFFFFFF},
      {"Lab mid grey", lab_to_rgb(50, 0, 0, nullptr), 0x777777},
      {"Lab black", lab_to_rgb(0, 0, 0, nullptr), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what << std::hex << " got 0x" << c.got;
}

TEST(ColorConversion, OperandsBySpace) {
  PelColorSpaceDef sep_gray = space(ColorSpaceKind::Separation, 1, ColorSpaceKind::Gray, 1);
  PelColorSpaceDef sep_cmyk = space(ColorSpaceKind::Separation, 1, ColorSpaceKind::CMYK, 4);
  PelColorSpaceDef sep_rgb = space(ColorSpaceKind::Separation, 1, ColorSpaceKind::RGB, 3);
  PelColorSpaceDef sep_tint = sep_cmyk;
  // This function maps tint t to CMYK (t, 0, 0, 0), so a tint of 1 is full cyan, 0x00FFFF.
  sep_tint.tint = exponential({0, 0, 0, 0}, {1, 0, 0, 0});
  PelColorSpaceDef devn_tint = space(ColorSpaceKind::DeviceN, 2);
  // The function takes one input but gives three outputs (0, 0, t); the three outputs make its
  // result RGB, so the first value, 1, gives blue.
  devn_tint.tint = exponential({0, 0, 0}, {0, 0, 1});
  PelColorSpaceDef indexed = space(ColorSpaceKind::Indexed, 1, ColorSpaceKind::RGB, 3);
  PelColorSpaceDef pattern = space(ColorSpaceKind::Pattern, 0);
  PelColorSpaceDef pattern_rgb = space(ColorSpaceKind::Pattern, 3, ColorSpaceKind::RGB, 3);
  PelColorSpaceDef icc3 = space(ColorSpaceKind::ICCBased, 3);
  PelColorSpaceDef icc4 = space(ColorSpaceKind::ICCBased, 4);
  PelColorSpaceDef icc2 = space(ColorSpaceKind::ICCBased, 2);
  PelColorSpaceDef lab = space(ColorSpaceKind::Lab, 3);
  PelColorSpaceDef unset;

  struct Case {
    const char* what;
    const PelColorSpaceDef& def;
    std::vector<float> values;
    int32_t want;
  };
  // Without a tint function, a separation tint is read as ink: 1 on a gray alternate is black, 0
  // is white, and on CMYK it fills K. An indexed value is read as base gray, so 5 clamps to white.
  // With no kind set, two values are read as gray of the first, and four as CMYK.
  const Case cases[] = {
      {"separation gray, no tint, 1", sep_gray, {1}, 0},
      {"separation gray, no tint, 0", sep_gray, {0}, 0xFFFFFF},
      {"separation cmyk, no tint, 1", sep_cmyk, {1}, 0x231F20},
      {"separation rgb, no tint, 1", sep_rgb, {1}, 0xFFFFFF},
      {"separation through its function", sep_tint, {1}, 0x00FFFF},
      {"devicen through its function, kind from output count", devn_tint, {1, 0}, 0x0000FF},
      {"indexed reads index as base gray 0", indexed, {0}, 0},
      {"indexed reads index as base gray 5", indexed, {5}, 0xFFFFFF},
      {"pattern without underlying space", pattern, {0.2f, 0.4f, 0.6f}, 0x336699},
      {"pattern over rgb", pattern_rgb, {0, 1, 0}, 0x00FF00},
      {"unreadable icc 3 as rgb", icc3, {1, 0, 0}, 0xFF0000},
      {"icc 4 as cmyk", icc4, {0, 0, 0, 1}, 0x231F20},
      {"icc 2 falls back on the count", icc2, {0.5f, 0.1f}, 0x808080},
      {"lab", lab, {100, 0, 0}, 0xFFFFFF},
      {"kind 0 by count", unset, {0.1f, 0.2f}, gray_to_rgb(0.1f)},
      {"kind 0, four values", unset, {0, 0, 0, 0}, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    // Sentinel colour that no case expects.
    int32_t color = 0x123456;
    EXPECT_TRUE(set_color_from_components(c.def, c.values, color)) << c.what;
    EXPECT_EQ(color, c.want) << c.what << std::hex << " got 0x" << color;
  }
  // A pattern with no components and no values fails and leaves the sentinel in place.
  int32_t color = 0x123456;
  EXPECT_FALSE(set_color_from_components(pattern, {}, color));
  EXPECT_EQ(color, 0x123456);
}

TEST(ColorConversion, OperandsSkipNamesAndKeepOldColourWithoutNumbers) {
  auto number = [](double v) {
    PelContentValue value;
    value.type = kContentNumber;
    value.number = v;
    return value;
  };
  PelContentValue pattern_name;
  pattern_name.type = kContentName;
  pattern_name.name = "P0";
  PelColorSpaceDef pattern = make_color_space_def(ColorSpaceKind::Pattern, 0);
  int32_t color = 0x010203;
  using Operands = std::vector<PelContentValue>;
  // With only a name among the operands, the call fails and the old colour stays.
  EXPECT_FALSE(set_color_from_operands(pattern, Operands{pattern_name}, color));
  EXPECT_EQ(color, 0x010203);
  // The trailing pattern name is skipped; 0.2, 0.4 and 0.6 give 0x33, 0x66 and 0x99.
  EXPECT_TRUE(set_color_from_operands(
      pattern, Operands{number(0.2), number(0.4), number(0.6), pattern_name}, color));
  EXPECT_EQ(color, 0x336699);
  // A number beyond float range narrows to infinity and is read as 0.
  EXPECT_TRUE(set_color_from_operands(make_color_space_def(ColorSpaceKind::Gray, 1),
                                      Operands{number(1e300)}, color));
  EXPECT_EQ(color, 0);
}

// Each call fails when the values are too few for the kind: Lab given two of three, Gray given
// none. ICCBased and Separation fail even with values when no definition is passed. Three values
// under CMYK still succeed, and 1, 0, 0 comes out as red.
TEST(ColorConversion, ComponentsByKindFailWhenShort) {
  int32_t color = 0;
  EXPECT_FALSE(components_to_rgb(ColorSpaceKind::Lab, {50, 0}, nullptr, color));
  EXPECT_FALSE(components_to_rgb(ColorSpaceKind::ICCBased, {1, 1, 1}, nullptr, color));
  EXPECT_FALSE(components_to_rgb(ColorSpaceKind::Gray, {}, nullptr, color));
  EXPECT_FALSE(components_to_rgb(ColorSpaceKind::Separation, {1}, nullptr, color));
  ASSERT_TRUE(components_to_rgb(ColorSpaceKind::CMYK, {1, 0, 0}, nullptr, color));
  EXPECT_EQ(color, 0xFF0000);
}

// A D65 white point changes Lab white. A white point with Y = 0 is ignored, so the result equals
// the one with no definition.
TEST(ColorConversion, LabWhitePoint) {
  PelColorSpaceDef d65 = make_color_space_def(ColorSpaceKind::Lab, 3);
  d65.white_point = {0.9505f, 1.0f, 1.089f};
  EXPECT_NE(lab_to_rgb(100, 0, 0, &d65), lab_to_rgb(100, 0, 0, nullptr));
  PelColorSpaceDef bad = d65;
  bad.white_point = {0.9505f, 0.0f, 1.089f};
  EXPECT_EQ(lab_to_rgb(60, 20, -30, &bad), lab_to_rgb(60, 20, -30, nullptr));
}

// A first field of 2 interpolates the table linearly: 0.25 lies halfway between 0 and 0.5. Input
// is clamped to the table's end, NaN gives 0, and a one-entry table returns its value clamped to
// 1. A first field of 1 raises to the power, 0.5^2 = 0.25. An unknown value such as 7 passes the
// input through.
TEST(ColorConversion, ToneCurves) {
  PelToneCurve table{2, 1.0f, {0.0f, 0.5f, 1.0f}};
  EXPECT_FLOAT_EQ(eval_tone_curve(table, 0.25f), 0.25f);
  EXPECT_FLOAT_EQ(eval_tone_curve(table, 2.0f), 1.0f);
  EXPECT_FLOAT_EQ(eval_tone_curve(table, std::numeric_limits<float>::quiet_NaN()), 0.0f);
  PelToneCurve one{2, 1.0f, {1.5f}};
  EXPECT_FLOAT_EQ(eval_tone_curve(one, 0.3f), 1.0f);
  PelToneCurve gamma{1, 2.0f, {}};
  EXPECT_FLOAT_EQ(eval_tone_curve(gamma, 0.5f), 0.25f);
  PelToneCurve odd{7, 2.0f, {}};
  EXPECT_FLOAT_EQ(eval_tone_curve(odd, 0.5f), 0.5f);
}

}  // namespace
}  // namespace PelExtract
