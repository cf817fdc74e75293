/*
 * Checks how the base14 lookups sort a font name into a standard family and return that family's
 * metrics. The lookups give ascent and descent, a full vertical-metrics record and a default width
 * for each character code. A leading "/" and a subset tag before "+" play no part in the match. A
 * name that matches no family gets the sans values, as the empty name shows.
 */
#include "pdf_fonts/base14_metrics.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

// Helvetica, Arial-BoldMT and the empty name expect the same pair, so the sans family is both a
// real match and the fallback.
TEST(Base14Metrics, FamilyAscentDescent) {
  const struct {
    const char* name;
    float ascent, descent;
  } cases[] = {
      {"/ABCDEF+TimesNewRomanPS-BoldMT", 0.683f, -0.217f},
      {"Arial-BoldMT", 0.718f, -0.207f},
      {"Helvetica", 0.718f, -0.207f},
      {"", 0.718f, -0.207f},
      {"CourierNewPSMT", 0.629f, -0.157f},
      {"NimbusMonoPS-Regular", 0.629f, -0.157f},
      {"NimbusRoman-Bold", 0.683f, -0.217f},
      {"SymbolMT", 0.692f, -0.241f},
      {"StandardSymbolsPS", 0.692f, -0.241f},
      {"ZapfDingbats", 0.82f, -0.143f},
      {"Dingbats", 0.82f, -0.143f},
      {"TimesSymbol", 0.683f, -0.217f},  // "times" is tested first
      {"TIMESX+Foo", 0.718f, -0.207f},   // a subset tag is not part of the family
  };
  for (const auto& c : cases) {
    // The streamed name on each expectation tells which row failed, since all rows run inside one
    // test.
    const PelFamilyAscentDescent metrics = base14_family_ascent_descent(c.name);
    EXPECT_FLOAT_EQ(metrics.ascent, c.ascent) << c.name;
    EXPECT_FLOAT_EQ(metrics.descent, c.descent) << c.name;
  }
}

// Only ascent and descent come from the family; every other field must keep its default: empty
// base name, zero flags, weight 400, no style bits and horizontal writing.
TEST(Base14Metrics, VerticalMetricsRecordKeepsOtherDefaults) {
  const PelFontVerticalMetrics metrics = base14_vertical_metrics("/ABCDEF+Courier-Bold");
  EXPECT_FLOAT_EQ(metrics.ascent, 0.629f);
  EXPECT_FLOAT_EQ(metrics.descent, -0.157f);
  EXPECT_EQ(metrics.base_name, "");
  EXPECT_EQ(metrics.flags, 0);
  EXPECT_FLOAT_EQ(metrics.weight, 400.0f);
  EXPECT_FALSE(metrics.bold || metrics.italic || metrics.serif || metrics.monospace);
  EXPECT_EQ(metrics.vertical, 0);
}

// Times and Helvetica widths depend on the code and fall back to a fixed value past their table
// (0.5 and 0.55 at code 300). Courier and the symbol families give one width for every code.
// Dingbats and NimbusMonoPS get their own ascent but sans widths here, so width matching is not
// the same as ascent matching.
TEST(Base14Metrics, DefaultWidths) {
  const struct {
    const char* name;
    uint32_t code;
    float width;
  } cases[] = {
      {"CourierNewPSMT", 65, 0.6f},      {"CourierNewPSMT", 300, 0.6f},
      {"Times-Roman", 73, 0.333f},       {"Times-Roman", 74, 0.667f},
      {"Times-Roman", 109, 0.778f},      {"Times-Roman", 110, 0.444f},
      {"Times-Roman", 55, 0.5f},         {"Times-Roman", 63, 0.5f},
      {"Times-Roman", 300, 0.5f},        {"Times-Roman", 32, 0.25f},
      {"Times-Roman", 87, 0.944f},       {"Times-Roman", 108, 0.278f},
      {"Helvetica", 110, 0.556f},        {"Helvetica", 105, 0.222f},
      {"Helvetica", 87, 0.944f},         {"Helvetica", 32, 0.278f},
      {"Helvetica", 39, 0.191f},         {"Helvetica", 96, 0.222f},
      {"Helvetica", 300, 0.55f},         {"Helvetica", 0, 0.278f},
      {"Helvetica", 128, 0.556f},        {"Helvetica", 149, 0.35f},  // Euro, bullet
      {"Helvetica", 233, 0.556f},        {"Helvetica", 129, 0.278f},  // eacute, undefined
      {"SymbolMT", 65, 0.5f},            {"SymbolMT", 300, 0.5f},
      {"ZapfDingbats", 65, 0.5f},        {"StandardSymbolsPS", 65, 0.5f},
      {"NimbusMonoPS-Regular", 110, 0.556f},  // sans widths: only "courier" is monospaced here
      {"Dingbats", 110, 0.556f},         {"TimesSymbol", 110, 0.444f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(base14_default_width(c.name, c.code), c.width) << c.name << " " << c.code;
  }
}

TEST(Base14Metrics, SansWidthsAreNeverZero) {
  // Each one-byte code is checked against 0.1 rather than zero, so a code with no glyph must still
  // get a real width.
  for (uint32_t code = 0; code < 256; ++code) EXPECT_GT(base14_default_width("Arial", code), 0.1f);
}

}  // namespace
}  // namespace PelExtract
