/*
 * Checks that family names map to a kind and component count. Abbreviations count, matching is
 * case sensitive, and Indexed alone yields Unset. A negative count falls back to the kind's
 * standard count. Name lookup puts device family names ahead of the resource map, then the map,
 * then the current space.
 */
#include "extract/color_space.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

TEST(ColorSpaceFamily, NamesAndCounts) {
  struct Case {
    const char* name;
    ColorSpaceKind kind;
    int32_t components;
  };
  const Case cases[] = {
      {"DeviceGray", ColorSpaceKind::Gray, 1}, {"G", ColorSpaceKind::Gray, 1},
      {"CalGray", ColorSpaceKind::Gray, 1},    {"DeviceRGB", ColorSpaceKind::RGB, 3},
      {"RGB", ColorSpaceKind::RGB, 3},         {"CalRGB", ColorSpaceKind::RGB, 3},
      {"Lab", ColorSpaceKind::Lab, 3},         {"DeviceCMYK", ColorSpaceKind::CMYK, 4},
      {"CMYK", ColorSpaceKind::CMYK, 4},       {"Pattern", ColorSpaceKind::Pattern, 0},
      {"devicergb", ColorSpaceKind::Unset, 0}, {"Indexed", ColorSpaceKind::Unset, 0},
  };
  for (const Case& c : cases) {
    PelColorSpaceDef def = color_space_family(c.name);
    EXPECT_EQ(def.kind, c.kind) << c.name;
    EXPECT_EQ(def.components, c.components) << c.name;
  }
  // -1 is replaced by CMYK's four components, while ICCBased keeps the two given.
  EXPECT_EQ(make_color_space_def(ColorSpaceKind::CMYK, -1).components, 4);
  EXPECT_EQ(make_color_space_def(ColorSpaceKind::ICCBased, 2).components, 2);
}

TEST(ColorSpaceFamily, ResolveByName) {
  ColorSpaceMap map;
  map["DeviceRGB"] = make_color_space_def(ColorSpaceKind::CMYK, 4);
  map["CS0"] = make_color_space_def(ColorSpaceKind::Lab, 3);
  PelColorSpaceDef current = make_color_space_def(ColorSpaceKind::Gray, 1);
  // A device family name wins over a map entry of the same name, and an unknown name keeps the
  // current space.
  EXPECT_EQ(resolve_color_space_by_name(map, "DeviceRGB", current).kind, ColorSpaceKind::RGB);
  EXPECT_EQ(resolve_color_space_by_name(map, "CS0", current).kind, ColorSpaceKind::Lab);
  EXPECT_EQ(resolve_color_space_by_name(map, "Nope", current).kind, ColorSpaceKind::Gray);
}

}  // namespace
}  // namespace PelExtract
