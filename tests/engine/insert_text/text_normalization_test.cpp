/*
 * Exercises the steps text goes through before insertion. UTF-8 is decoded leniently into code
 * points, typographic characters are folded to ASCII, and code points are encoded back to UTF-8.
 * insertion_code_points applies the folding, turns each kind of line separator into one newline
 * and drops other control characters.
 */
#include "insert_text/text_normalization.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

using CodePoints = std::vector<uint32_t>;

// Bad bytes are dropped, not replaced: a lone continuation byte 0x80 and a 0xFF lead both vanish,
// and a three-byte lead cut off at the end yields nothing for its partial sequence.
TEST(TextNormalization, LenientDecoding) {
  EXPECT_TRUE(text_to_code_points("").empty());
  EXPECT_EQ(text_to_code_points("\x41\x80\x42"), (CodePoints{0x41, 0x42}));
  EXPECT_EQ(text_to_code_points("\x41\xE2\x82"), (CodePoints{0x41}));
  EXPECT_EQ(text_to_code_points("\xC3\xA9\xF0\x9F\x98\x80"), (CodePoints{0xE9, 0x1F600}));
  EXPECT_EQ(text_to_code_points("\xFF" "a"), (CodePoints{0x61}));
}

TEST(TextNormalization, TypographyFolds) {
  // Curly quotes become straight, the en dash becomes a hyphen and fullwidth digits become plain
  // ones, while the ellipsis becomes three full stops, so nine entries grow to eleven.
  CodePoints text{0x2018, 0x61, 0x2019, 0x20, 0x2013, 0x20, 0xFF10, 0xFF11, 0x2026};
  normalize_typography(text);
  EXPECT_EQ(text, (CodePoints{0x27, 0x61, 0x27, 0x20, 0x2D, 0x20, 0x30, 0x31, 0x2E, 0x2E, 0x2E}));
  CodePoints more{0x201C, 0x201D, 0x2014, 0xFF1A, 0xFF08, 0xFF09, 0x05D0};
  normalize_typography(more);
  // Characters outside the folded set, such as 0x05D0, pass through unchanged.
  EXPECT_EQ(more, (CodePoints{0x22, 0x22, 0x2D, 0x3A, 0x28, 0x29, 0x05D0}));
}

TEST(TextNormalization, EncodingRoundTripAndOutOfRange) {
  EXPECT_EQ(code_points_to_text({}), "");
  EXPECT_EQ(code_points_to_text({0x41, 0xE9, 0x20AC, 0x1F600}), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // 0x1FFFFF decoded from a four-byte form survives folding and is dropped when encoded.
  CodePoints wide = text_to_code_points("\xF7\xBF\xBF\xBF" "b");
  ASSERT_EQ(wide, (CodePoints{0x1FFFFF, 0x62}));
  normalize_typography(wide);
  EXPECT_EQ(code_points_to_text(wide), "b");
}

TEST(TextNormalization, LineSeparatorsBreakAndControlsGo) {
  struct Case {
    const char* text;
    const char* laid_out;
  };
  // CR LF, a lone CR, U+2028, U+2029 and U+0085 each give one newline, and two lone CRs give two.
  // Vertical tab and form feed are dropped, tab and LF stay, and C0 controls, DEL and C1 controls
  // all go.
  const Case cases[] = {
      {"one\r\ntwo", "one\ntwo"},       {"one\rtwo", "one\ntwo"},
      {"one\r\rtwo", "one\n\ntwo"},    {"one\xE2\x80\xA8two", "one\ntwo"},
      {"one\xE2\x80\xA9two", "one\ntwo"}, {"one\xC2\x85two", "one\ntwo"},
      {"one\vtwo\fthree", "onetwothree"}, {"a\tb\nc", "a\tb\nc"},
      {"a\x01\x07\x1B\x1F\x7F\xC2\x80\xC2\x9F" "b", "ab"}, {"\r", "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_points_to_text(insertion_code_points(c.text)), c.laid_out) << c.text;
  }
  // A zero byte is a control like the others.
  EXPECT_EQ(code_points_to_text(insertion_code_points(std::string_view("a\0b", 3))), "ab");
  // Folding comes first: the ellipsis is three full stops whatever follows.
  EXPECT_EQ(code_points_to_text(insertion_code_points("\xE2\x80\xA6\r")), "...\n");
}

}  // namespace
}  // namespace PelExtract
