/*
 * Tests derive_style_flags, which sets bold, italic, serif and monospace from the base font name,
 * the descriptor flags and the weight. It also tests clamp_ascent_descent, which keeps ascent and
 * descent in range or resets them to defaults.
 */
#include "pdf_fonts/font_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace PelExtract {
namespace {

// Flag 262144 gives bold, 64 italic and 1 monospace, and a weight of 700 or more gives bold while
// 699 does not. A name with no flags is taken as serif unless it is one of the sans names shown,
// such as Arial, Helvetica or Segoe. Words in the name also count: Bold and Demi give bold,
// Oblique and Italic give italic, and Courier and "Lucida Console" give monospace.
TEST(FontStyle, FlagsFromDescriptorAndName) {
  const struct {
    const char* name;
    int32_t flags;
    float weight;
    bool bold, italic, serif, monospace;
  } cases[] = {
      {"Arial-BoldMT", 32, 400, true, false, false, false},
      {"Times-Roman", 0, 400, false, false, true, false},
      {"Helvetica", 0, 400, false, false, false, false},
      {"X", 262144, 400, true, false, true, false},
      {"X", 64, 400, false, true, true, false},
      {"X", 1, 400, false, false, true, true},
      {"X", 0, 700, true, false, true, false},
      {"X", 0, 699, false, false, true, false},
      {"", 0, 400, false, false, true, false},
      {"Courier-Oblique", 0, 400, false, true, true, true},
      {"Lucida Console", 0, 400, false, false, true, true},
      {"LucidaConsole", 0, 400, false, false, true, false},  // the word holds a space
      {"MyriadPro-DemiCn", 0, 400, true, false, true, false},
      {"SegoeUI-Italic", 0, 400, false, true, false, false},
  };
  for (const auto& c : cases) {
    PelFontVerticalMetrics metrics;
    metrics.base_name = c.name;
    metrics.flags = c.flags;
    metrics.weight = c.weight;
    metrics.derive_style_flags();
    EXPECT_EQ(metrics.bold, c.bold) << c.name;
    EXPECT_EQ(metrics.italic, c.italic) << c.name;
    EXPECT_EQ(metrics.serif, c.serif) << c.name;
    EXPECT_EQ(metrics.monospace, c.monospace) << c.name;
  }
}

// In-range values pass unchanged and ±5 is capped to ±3. Tiny, NaN, infinite or wrongly signed
// values reset to 0.8 and -0.2.
TEST(FontStyle, AscentDescentClamping) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float ascent, descent, expected_ascent, expected_descent;
  } cases[] = {
      {0.905f, -0.212f, 0.905f, -0.212f}, {5.0f, -5.0f, 3.0f, -3.0f},
      {0.005f, -0.005f, 0.8f, -0.2f},     {kNan, kNan, 0.8f, -0.2f},
      {kInf, -kInf, 0.8f, -0.2f},         {-0.5f, 0.3f, 0.8f, -0.2f},
  };
  for (const auto& c : cases) {
    PelFontVerticalMetrics metrics;
    metrics.ascent = c.ascent;
    metrics.descent = c.descent;
    clamp_ascent_descent(metrics);
    EXPECT_FLOAT_EQ(metrics.ascent, c.expected_ascent) << c.ascent;
    EXPECT_FLOAT_EQ(metrics.descent, c.expected_descent) << c.descent;
  }
}

}  // namespace
}  // namespace PelExtract
