/*
 * Tests ICC profile parsing into a colour-space definition. It covers matrix/TRC RGB profiles that
 * are read, and profiles refused whole, which must leave the definition unchanged. It also checks
 * single tone-curve tags of each form, tag offsets and counts that would overflow or run past the
 * data, and which of two duplicate colorant tags is kept. Profiles and tags come from the builders
 * in `icc_test_profiles.h`.
 */
#include "extract/icc_profile.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extract/color_conversion.h"
#include "extract/color_space.h"
#include "tests/engine/extract/icc_test_profiles.h"

namespace PelExtract {
namespace {

using namespace Testing;

TEST(IccProfile, MatrixAndTableCurvesGiveWhiteForOnes) {
  PelColorSpaceDef def;
  // A 1024-entry sampled curve for each of the three channels, with sRGB's D50 colorants.
  ASSERT_TRUE(parse_icc_profile(make_profile(srgb_tags(curv_table(1024))), def));
  EXPECT_EQ(def.kind, ColorSpaceKind::ICCBased);
  EXPECT_EQ(def.components, 3);
  EXPECT_TRUE(def.icc_parsed);
  for (const PelToneCurve& c : def.trc) {
    // Curve type 2 is a sampled table: the one curve form that keeps its 1024 entries.
    EXPECT_EQ(c.type, 2);
    EXPECT_EQ(c.table.size(), 1024u);
  }
  // Colorants are the matrix columns.
  EXPECT_NEAR(def.icc_matrix[0], 0.4361f, 1e-4f);
  EXPECT_NEAR(def.icc_matrix[1], 0.3851f, 1e-4f);
  EXPECT_NEAR(def.icc_matrix[3], 0.2225f, 1e-4f);
  // All ones maps to white and all zeros to black, giving 0xFFFFFF and 0 in packed RGB.
  EXPECT_EQ(icc_rgb_to_srgb(&def, 1, 1, 1), 0xFFFFFF);
  EXPECT_EQ(icc_rgb_to_srgb(&def, 0, 0, 0), 0);
}

TEST(IccProfile, ProfilesNotRead) {
  const std::vector<Tag> good = srgb_tags(curv_gamma(0x0233));
  std::vector<Tag> truncated = good;
  // rTRC is the fourth tag; its declared size grows by 4096 bytes past the data actually written.
  truncated[3].size_adjust = 4096;  // rTRC runs past the end
  std::vector<Tag> missing = good;
  missing.pop_back();
  struct Case {
    const char* what;
    std::string profile;
  };
  // A "short" profile is cut at 131 bytes, before the 128-byte header plus the 4-byte tag count
  // can be read. Only RGB matrix profiles are read, so CMYK and GRAY are refused.
  const Case cases[] = {
      {"short", make_profile(good).substr(0, 131)},
      {"CMYK", make_profile(good, "CMYK")},
      {"gray", make_profile(good, "GRAY")},
      {"parametric type 3", make_profile(srgb_tags(para(3, 2.4)))},
      {"truncated rTRC", make_profile(truncated)},
      {"missing bTRC", make_profile(missing)},
  };
  for (const Case& c : cases) {
    PelColorSpaceDef def;
    // A marker value: a refused profile must return with `components` still 7.
    def.components = 7;
    EXPECT_FALSE(parse_icc_profile(c.profile, def)) << c.what;
    EXPECT_FALSE(def.icc_parsed) << c.what;
    EXPECT_EQ(def.components, 7) << c.what << ": the definition stays untouched";
  }
}

TEST(IccProfile, CurveForms) {
  struct Case {
    const char* what;
    std::string tag;
    bool ok;
    int type;
    float gamma;
  };
  // Curve types: 0 is identity and 1 is a single gamma. curv gamma 0x0233 reads as 0x0233 / 256 =
  // 2.19921875, and a gamma of 0 becomes 1. para function type 0 is a plain gamma in 16.16 fixed
  // point; type 1 is refused.
  const Case cases[] = {
      {"curv count 0 is identity", curv_table(2).substr(0, 8) + std::string("\0\0\0\0", 4), true, 0, 1.0f},
      {"curv gamma 0x0233", curv_gamma(0x0233), true, 1, 2.19921875f},
      {"curv gamma 0 becomes 1", curv_gamma(0), true, 1, 1.0f},
      {"para type 0", para(0, 2.2), true, 1, float(s15(2.2) / 65536.0)},
      {"para type 1", para(1, 2.2), false, 0, 1.0f},
      {"unknown tag type", "sf32" + std::string(12, '\0'), false, 0, 1.0f},
  };
  for (const Case& c : cases) {
    // Eight filler bytes before the tag check that the parser honours the offset it is given.
    std::string profile = std::string(8, 'x') + c.tag;
    PelToneCurve curve;
    // A marker type: the expected values show that every call, even a failing one, leaves type 0
    // or the parsed type and resets the gamma.
    curve.type = 9;
    EXPECT_EQ(parse_icc_curve(profile, 8, uint32_t(c.tag.size()), curve), c.ok) << c.what;
    EXPECT_EQ(curve.type, c.type) << c.what;
    EXPECT_FLOAT_EQ(curve.gamma, c.gamma) << c.what;
  }
}

TEST(IccProfile, HostileTagOffsetsAndCounts) {
  std::string table = curv_table(4);
  // A count near 2^32 must not wrap the size check.
  std::string huge = table;
  // Offset 8 is the entry count, right after the "curv" signature and its 4 reserved bytes.
  huge.replace(8, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  PelToneCurve curve;
  EXPECT_FALSE(parse_icc_curve(huge, 0, uint32_t(huge.size()), curve));
  // The offset plus size wraps past 2^32 to a small number, and that sum must not pass the bounds
  // check.
  EXPECT_FALSE(parse_icc_curve(table, 0xFFFFFFF0u, 0x20u, curve));
  float x, y, z;
  EXPECT_FALSE(parse_icc_xyz(xyz_tag(1, 1, 1), 4, 0xFFFFFFFFu, x, y, z));
  // A 4-byte value at offset 3 of 6 bytes would end at byte 7, one past the data.
  EXPECT_FALSE(read_s15fixed16(std::string(6, '\0'), 3, x));
  // A tag count far beyond the data stops at the end of the data.
  std::string profile = make_profile(srgb_tags(curv_gamma(0x0100)));
  // Offset 128, right after the header, holds the tag count. The profile is still read, because
  // all six real tags come before the directory runs out.
  profile.replace(128, 4, std::string("\xFF\xFF\xFF\xFF", 4));
  PelColorSpaceDef def;
  EXPECT_TRUE(parse_icc_profile(profile, def));
}

TEST(IccProfile, LaterDuplicateTagWins) {
  std::vector<Tag> tags = srgb_tags(curv_gamma(0x0100));
  tags.push_back({"gXYZ", xyz_tag(0.5, 0.25, 0.125)});
  PelColorSpaceDef def;
  ASSERT_TRUE(parse_icc_profile(make_profile(tags), def));
  // The colorant matrix is row-major with colorants as columns. gXYZ fills entries 1, 4 and 7, and
  // the second gXYZ's values replace the first's.
  EXPECT_FLOAT_EQ(def.icc_matrix[1], 0.5f);
  EXPECT_FLOAT_EQ(def.icc_matrix[4], 0.25f);
  EXPECT_FLOAT_EQ(def.icc_matrix[7], 0.125f);
}

}  // namespace
}  // namespace PelExtract
