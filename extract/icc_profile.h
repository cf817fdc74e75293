#pragma once

// Reads the colorant matrix and tone curves of a matrix-and-curves RGB ICC profile.

#include <cstdint>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelColorSpaceDef;

struct PelToneCurve {
  int32_t type = 0;  // 0 identity, 1 gamma, 2 sampled table
  float gamma = 1.0f;
  std::vector<float> table;
};

// Fills the definition's matrix and curves; false, with the definition untouched, for any
// profile that is not an RGB matrix-and-curves profile with readable tags.
bool parse_icc_profile(std::string_view profile, PelColorSpaceDef& def);

bool parse_icc_curve(std::string_view profile, uint32_t offset, uint32_t size, PelToneCurve& curve);

bool parse_icc_xyz(std::string_view profile, uint32_t offset, uint32_t size, float& x, float& y,
                   float& z);

bool read_s15fixed16(std::string_view profile, uint64_t offset, float& value);

}  // namespace PelExtract
