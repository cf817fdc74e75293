// The maps subsystem 2 builds for every font of a page or form, and the per-font records they hold.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/utf8.h"

namespace PelExtract {

struct PelCodeSpaceRange {
  std::int32_t bytes = 0;
  std::uint32_t low = 0;
  std::uint32_t high = 0;

  bool operator==(const PelCodeSpaceRange&) const = default;
};

struct PelW2Metrics {
  float w1y = -1.0f;
  float vx = 0.5f;
  float vy = 0.88f;
};

struct PelFontVerticalMetrics {
  float ascent = 0.8f;
  float descent = -0.2f;
  std::string base_name;
  std::int32_t flags = 0;
  float weight = 400.0f;
  bool bold = false;
  bool italic = false;
  bool serif = false;
  bool monospace = false;
  std::int32_t vertical = 0;

  // Sets bold, italic, serif and monospace from flags, weight and words in base_name; changes
  // nothing else. Defined in font_style.cpp beside the style vocabulary.
  void derive_style_flags();
};

using CodeToUnicodeMap = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;
using CodeWidthMap = std::unordered_map<std::int32_t, float>;
// Keys of a CodeWidthMap that are no character code: the width of codes the font does not list
// (/MissingWidth or /DW), and a marker present when the font's name says it is italic.
inline constexpr std::int32_t kDefaultWidthKey = -1;
inline constexpr std::int32_t kItalicWidthKey = -2;
using W2MetricsMap = std::unordered_map<std::int32_t, PelW2Metrics>;
using PelCodeSpaceRanges = std::vector<PelCodeSpaceRange>;
using PelFontMatrix = std::array<float, 6>;

inline constexpr PelFontMatrix kIdentityFontMatrix = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// A font set by an ExtGState's /Font entry: the key its maps are kept under beside the /Font
// resources, and its size.
struct PelExtGStateFont {
  std::string font_key;
  float size = 0.0f;
};
// ExtGState resource name (decoded, without "/") -> the font it sets.
using PelExtGStateFonts = std::unordered_map<std::string, PelExtGStateFont>;

// Per page or form, keyed by font resource name (without "/").
using FontUnicodeMaps = std::unordered_map<std::string, std::shared_ptr<const CodeToUnicodeMap>>;
using FontWidthMaps = std::unordered_map<std::string, std::shared_ptr<const CodeWidthMap>>;
using FontCodeBytes = std::unordered_map<std::string, std::int32_t>;
using FontCodespaceRanges = std::unordered_map<std::string, std::shared_ptr<const PelCodeSpaceRanges>>;
using FontMatrices = std::unordered_map<std::string, PelFontMatrix>;
using FontVerticalMetricsMap = std::unordered_map<std::string, PelFontVerticalMetrics>;
using FontW2Maps = std::unordered_map<std::string, std::shared_ptr<const W2MetricsMap>>;

}  // namespace PelExtract
