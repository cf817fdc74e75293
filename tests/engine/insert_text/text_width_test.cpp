/*
 * Checks measure_text_width, which measures UTF-8 text with the advances of a font file at a given
 * size. It returns 0 when the text is empty, the font path is empty or missing, or the file is not
 * a font.
 */
#include "insert_text/text_width.h"

#include <gtest/gtest.h>

#include "tests/engine/insert_text/insertion_test_fonts.h"

namespace PelExtract {
namespace {

TEST(TextWidth, MeasuresWithTheFontsAdvances) {
  const std::string font = PelTest::builtin_font_path("NimbusSans-Regular");
  // "a" advances 556/1000 em in Nimbus Sans.
  EXPECT_NEAR(measure_text_width("a", font, 10.0f, false, false), 5.56f, 0.02f);
  const float word = measure_text_width("Hello", font, 12.0f, false, false);
  EXPECT_GT(word, 0.0f);
  // Setting both boolean arguments to true gives exactly the same width for this font.
  EXPECT_EQ(measure_text_width("Hello", font, 12.0f, true, true), word);
  // Measuring stops at an embedded zero byte, so "Hel\0lo" is as wide as "Hel".
  EXPECT_EQ(measure_text_width(std::string("Hel\0lo", 6), font, 12.0f, false, false),
            measure_text_width("Hel", font, 12.0f, false, false));
  // The pair "AV" is expected to be no wider than its letters measured apart, which leaves room
  // for kerning to pull them together.
  EXPECT_LE(measure_text_width("AV", font, 12.0f, false, false),
            measure_text_width("A", font, 12.0f, false, false) +
                measure_text_width("V", font, 12.0f, false, false));
}

TEST(TextWidth, FailuresGiveZero) {
  const std::string font = PelTest::builtin_font_path("NimbusSans-Regular");
  EXPECT_EQ(measure_text_width("", font, 12.0f, false, false), 0.0f);
  EXPECT_EQ(measure_text_width("abc", "", 12.0f, false, false), 0.0f);
  EXPECT_EQ(measure_text_width("abc", "/nonexistent/font.ttf", 12.0f, false, false), 0.0f);
  // A size too large for FreeType's 26.6 numbers is not converted; the call still returns.
  EXPECT_GE(measure_text_width("abc", font, 1e30f, false, false), 0.0f);
  // A file that exists but holds no font also gives 0.
  EXPECT_EQ(measure_text_width("abc", PELLURA_SOURCE_DIR "/CMakeLists.txt", 12.0f, false, false), 0.0f);
}

}  // namespace
}  // namespace PelExtract
