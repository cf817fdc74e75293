/*
 * Writes a one-page PDF whose /ColorSpace dictionary sits on the /Pages node, then reads it back
 * with collect_page_color_spaces. The tests check the kind, count and alternate of each entry, ICC
 * profile parsing, Lab white points and which tint functions load. They also check the depth
 * limits on reference and name chains, page indices outside the page list, and form resources
 * replacing page entries. Each test builds its own fixture, so no state is shared between them.
 */
#include "extract/color_space_resources.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "extract/color_conversion.h"
#include "pdf/document.h"
#include "tests/engine/extract/icc_test_profiles.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

namespace PelExtract {
namespace {

// One page whose /ColorSpace dictionary sits on the /Pages node, so the page inherits it.
struct ColorSpaceFixture {
  // Held beside the map so the document stays open for calls such as
  // collect_color_spaces_from_resources.
  std::shared_ptr<PelPdfDocument> document;
  ColorSpaceMap map;

  // Objects 10 to 14 are ICC streams with various /N. 15 is a type-2 CMYK function, 16 a type-4
  // calculator, 17 a white-point dictionary and 18 an array reached by reference. 19 is a sampled
  // function with the two samples 0x00 and 0xFF.
  ColorSpaceFixture() {
    PelTest::PdfWriter w;
    w.root = 1;
    w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    w.set_stream(10, "/N 4", "cmyk profile");
    w.set_stream(11, "/N 1", "gray profile");
    w.set_stream(12, "/N 3", Testing::make_profile(Testing::srgb_tags(Testing::curv_gamma(0x0100))),
                 true);
    w.set_stream(13, "/N 3", "not a profile");
    w.set_stream(14, "/N 2", "two");
    w.set_stream(15, "/FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1", "");
    w.set_stream(16, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{ dup dup dup }");
    w.set(17, "<< /WhitePoint [0.9505 1 1.089] >>");
    w.set(18, "[/ICCBased 10 0 R]");
    w.set_stream(19, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                 std::string("\x00\xFF", 2));
    w.set(20,
          "<< /CMYK0 [/ICCBased 10 0 R] /Gray0 [/ICCBased 11 0 R] /Rgb0 [/ICCBased 12 0 R] "
          "/Bad3 [/ICCBased 13 0 R] /Two [/ICCBased 14 0 R] /Inline3 [/ICCBased << /N 3 >>] "
          "/LabD65 [/Lab << /WhitePoint [0.9505 1.0 1.089] >>] /LabRef [/Lab 17 0 R] "
          "/LabBad [/Lab << /WhitePoint [0.9505 0 1.089] >>] "
          "/Spot [/Separation /Gold /DeviceCMYK 15 0 R] /Calc [/Separation /X /DeviceCMYK 16 0 R] "
          "/Arr [/Separation /X /DeviceCMYK [15 0 R 15 0 R]] "
          "/Sampled [/Separation /X /DeviceGray 19 0 R] "
          "/DevN [/DeviceN [/Cyan /None /Magenta] /DeviceCMYK 15 0 R] "
          "/Idx [/Indexed /DeviceRGB 1 <FF000000FF00>] /Pat [/Pattern /DeviceRGB] /PatName /Pattern "
          "/Self /Self /Alias /CMYK0 /ViaObject 18 0 R /CalRGB [/CalRGB << /Gamma [2.2 2.2 2.2] >>] "
          "/Nope [/Unknown] >>");
    w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ColorSpace 20 0 R >> >>");
    document = PelTest::open_written(w);
    // Page 0 is the only page; it has no /Resources of its own.
    map = collect_page_color_spaces(*document, 0);
  }
};

TEST(ColorSpaceResources, InheritedDictionaryParsed) {
  ColorSpaceFixture f;
  struct Case {
    const char* name;
    ColorSpaceKind kind;
    int32_t components;
    ColorSpaceKind alt_kind;
    int32_t alt_components;
  };
  using K = ColorSpaceKind;
  // ICC streams with /N 4 and /N 1 become plain CMYK and Gray. A parsed three-channel profile
  // stays ICCBased, as does the unreadable one, but an inline /N 3 dictionary becomes RGB. A name
  // pointing at itself, and an unknown family, stay Unset. /Alias takes CMYK0's definition, and
  // /None counts among DeviceN's three colorants.
  const Case cases[] = {
      {"CMYK0", K::CMYK, 4, K::Unset, 0},     {"Gray0", K::Gray, 1, K::Unset, 0},
      {"Rgb0", K::ICCBased, 3, K::Unset, 0},  {"Bad3", K::ICCBased, 3, K::Unset, 0},
      {"Two", K::ICCBased, 2, K::Unset, 0},   {"Inline3", K::RGB, 3, K::Unset, 0},
      {"LabD65", K::Lab, 3, K::Unset, 0},     {"Spot", K::Separation, 1, K::CMYK, 4},
      {"DevN", K::DeviceN, 3, K::CMYK, 4},    {"Idx", K::Indexed, 1, K::RGB, 3},
      {"Pat", K::Pattern, 3, K::RGB, 3},      {"PatName", K::Pattern, 0, K::Unset, 0},
      {"Self", K::Unset, 0, K::Unset, 0},     {"Alias", K::CMYK, 4, K::Unset, 0},
      {"ViaObject", K::CMYK, 4, K::Unset, 0}, {"CalRGB", K::RGB, 3, K::Unset, 0},
      {"Nope", K::Unset, 0, K::Unset, 0},
  };
  for (const Case& c : cases) {
    auto it = f.map.find(c.name);
    ASSERT_NE(it, f.map.end()) << c.name;
    EXPECT_EQ(it->second.kind, c.kind) << c.name;
    EXPECT_EQ(it->second.components, c.components) << c.name;
    EXPECT_EQ(it->second.alt_kind, c.alt_kind) << c.name;
    EXPECT_EQ(it->second.alt_components, c.alt_components) << c.name;
  }
  // Rgb0 and Bad3 share a kind and count; only this flag tells a parsed profile from an unreadable
  // one.
  EXPECT_TRUE(f.map.at("Rgb0").icc_parsed);
  EXPECT_FALSE(f.map.at("Bad3").icc_parsed);
}

TEST(ColorSpaceResources, WhitePointsAndTintTransforms) {
  ColorSpaceFixture f;
  EXPECT_FLOAT_EQ(f.map.at("LabD65").white_point[2], 1.089f);
  // The white point behind a reference is not read, so the default Z 0.8249 remains. That default,
  // with X 0.9642 below, matches D50.
  EXPECT_FLOAT_EQ(f.map.at("LabRef").white_point[2], 0.8249f);  // by reference: not followed
  // A zero Y drops the whole given white point back to the default.
  EXPECT_FLOAT_EQ(f.map.at("LabBad").white_point[0], 0.9642f);

  const PelColorSpaceDef& spot = f.map.at("Spot");
  ASSERT_TRUE(spot.tint.valid);
  EXPECT_EQ(spot.tint.num_inputs, 1);
  EXPECT_EQ(spot.tint.num_outputs, 4);
  std::vector<float> out;
  // The exponent is 1, so t = 0.5 gives C0 + 0.5 * (C1 - C0) = (0, 0, 0, 0.5).
  ASSERT_TRUE(eval_tint_transform(spot, {0.5f}, out));
  EXPECT_EQ(out, (std::vector<float>{0, 0, 0, 0.5f}));

  // The type-4 function and an array of functions leave the tint unloaded.
  EXPECT_FALSE(f.map.at("Calc").tint.valid);
  EXPECT_FALSE(f.map.at("Arr").tint.valid);
  const PelColorSpaceDef& sampled = f.map.at("Sampled");
  ASSERT_TRUE(sampled.tint.valid);
  int32_t color = 0;
  // Tint 1 picks the last sample, 0xFF, which is 1.0 on the gray alternate.
  ASSERT_TRUE(set_color_from_components(sampled, {1.0f}, color));
  EXPECT_EQ(color, 0xFFFFFF);  // sample FF through the gray alternate
  ASSERT_TRUE(set_color_from_components(f.map.at("Spot"), {1.0f}, color));
  EXPECT_EQ(color, 0x231F20);
  ASSERT_TRUE(set_color_from_components(f.map.at("Rgb0"), {1, 1, 1}, color));
  EXPECT_EQ(color, 0xFFFFFF);
}

TEST(ColorSpaceResources, PageOutsideListAndDepthLimit) {
  ColorSpaceFixture f;
  // Page 1 lies past the only page; both it and -1 give an empty map.
  EXPECT_TRUE(collect_page_color_spaces(*f.document, 1).empty());
  EXPECT_TRUE(collect_page_color_spaces(*f.document, -1).empty());

  // A chain of objects, each naming the next, deeper than the nesting limit.
  PelTest::PdfWriter w;
  w.root = 1;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << /Deep 10 0 R /Near 25 0 R >> >> >>");
  // Objects 10 to 39 each point at the next, and 40 holds /DeviceCMYK. Thirty references exceed
  // the limit, so Deep stays Unset while Near, one reference away, resolves.
  for (int k = 10; k < 40; ++k) w.set(k, std::to_string(k + 1) + " 0 R");
  w.set(40, "/DeviceCMYK");
  w.set(25, "/DeviceRGB");
  auto document = PelTest::open_written(w);
  ColorSpaceMap map = collect_page_color_spaces(*document, 0);
  EXPECT_EQ(map.at("Deep").kind, ColorSpaceKind::Unset);
  EXPECT_EQ(map.at("Near").kind, ColorSpaceKind::RGB);
}

TEST(ColorSpaceResources, TintTransformBeyondTenLevelsIsNotLoaded) {
  // Names N0 -> N1 -> ... each add one level; the Separation array sits at the end of the chain.
  auto chain = [](int links) {
    ColorSpaceEntries entries;
    // Each name maps to the next, adding one level per link.
    for (int k = 0; k < links; ++k) entries["N" + std::to_string(k)] = "/N" + std::to_string(k + 1);
    entries["N" + std::to_string(links)] =
        "[/Separation /X /DeviceGray << /FunctionType 2 /C0 [0] /C1 [1] /N 1 >>]";
    return entries;
  };
  // With eight links the array is parsed at depth 9 and its function loaded at depth 10.
  const ColorSpaceEntries nine = chain(8), ten = chain(9);
  PelColorSpaceDef at_ten = parse_color_space("/N0", nullptr, &nine, 0);
  PelColorSpaceDef at_eleven = parse_color_space("/N0", nullptr, &ten, 0);
  EXPECT_EQ(at_ten.kind, ColorSpaceKind::Separation);
  EXPECT_TRUE(at_ten.tint.valid);
  // At eleven levels the array is still read as a Separation, but its function is not loaded.
  EXPECT_EQ(at_eleven.kind, ColorSpaceKind::Separation);
  EXPECT_FALSE(at_eleven.tint.valid);
}

TEST(ColorSpaceResources, FormResourcesReplaceSameNames) {
  ColorSpaceFixture f;
  ColorSpaceMap map = f.map;
  // Same names are replaced, new names are added and other entries are kept. An empty resources
  // string then adds nothing, so the map ends one entry larger than the page's.
  collect_color_spaces_from_resources(*f.document, "<< /ColorSpace << /CMYK0 /DeviceGray /New /DeviceRGB >> >>", map);
  EXPECT_EQ(map.at("CMYK0").kind, ColorSpaceKind::Gray);
  EXPECT_EQ(map.at("New").kind, ColorSpaceKind::RGB);
  EXPECT_EQ(map.at("Gray0").kind, ColorSpaceKind::Gray);
  collect_color_spaces_from_resources(*f.document, "", map);
  EXPECT_EQ(map.size(), f.map.size() + 1);
}

}  // namespace
}  // namespace PelExtract
