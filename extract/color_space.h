#pragma once

// Parsed colour-space definitions and the operations through which colour operators set them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "extract/icc_profile.h"
#include "extract/pdf_function.h"

namespace PelExtract {

enum class ColorSpaceKind : int32_t {
  Unset = 0,
  Gray = 1,
  RGB = 2,
  CMYK = 3,
  Lab = 4,
  ICCBased = 5,
  Separation = 6,
  DeviceN = 7,
  Indexed = 8,
  Pattern = 9,
};

struct PelColorSpaceDef {
  ColorSpaceKind kind = ColorSpaceKind::Unset;
  // Alternate space (Separation, DeviceN), base space (Indexed) or underlying space (Pattern).
  ColorSpaceKind alt_kind = ColorSpaceKind::Unset;
  int32_t alt_components = 0;
  int32_t components = 0;
  PelPdfFunction tint;
  std::array<float, 3> white_point = {0.9642f, 1.0f, 0.8249f};
  bool icc_parsed = false;
  // Row-major, rows X, Y, Z; the red, green and blue colorants are its columns.
  std::array<float, 9> icc_matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<PelToneCurve, 3> trc;
};

using ColorSpaceMap = std::unordered_map<std::string, PelColorSpaceDef>;

int32_t color_kind_components(ColorSpaceKind kind);

// The default definition with `kind` set and `components` = count, or the kind's default count
// when count is negative.
PelColorSpaceDef make_color_space_def(ColorSpaceKind kind, int32_t count);

// The definition of a bare family name; the unset definition for any other name.
PelColorSpaceDef color_space_family(std::string_view name);

// The space that cs or CS with `name` sets: a family name first, then the map's entry, else the
// current space unchanged.
PelColorSpaceDef resolve_color_space_by_name(const ColorSpaceMap& map, std::string_view name,
                                             const PelColorSpaceDef& current);

}  // namespace PelExtract
