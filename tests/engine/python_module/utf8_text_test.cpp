#include "python_module/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace PelPython {
namespace {

TEST(Utf8Text, CodePointsAppendedAndConverted) {
  struct Case {
    std::int32_t code_point;
    std::string appended;   // append_code_point_utf8
    std::string converted;  // code_point_to_utf8
  };
  const Case cases[] = {
      {0x41, "A", "A"},
      {0xE9, "\xC3\xA9", "\xC3\xA9"},
      {0x20AC, "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {0x1F600, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {0x2028, "\n", "\xE2\x80\xA8"},
      {0x2029, "\n", "\xE2\x80\xA9"},
      {0, "", ""},
      {-5, "", ""},
      {0x110000, "", ""},
      // A surrogate has no UTF-8 form: the replacement character keeps the text valid.
      {0xD800, "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    append_code_point_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.appended) << c.code_point;
    EXPECT_EQ(code_point_to_utf8(c.code_point), c.converted) << c.code_point;
  }
}

TEST(Utf8Text, FileBytesBecomeValidUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"Helvetica", "Helvetica"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"Caf\xE9", "Caf" + fffd},                          // Latin-1
      {"\x82\x6C\x82\x72", fffd + "l" + fffd + "r"},       // Shift-JIS
      {"a\xE2\x82", "a" + fffd},                           // truncated at the end
      {"\xE2\x82" "b", fffd + "b"},                        // truncated in the middle
      {"\xC0\xAF", fffd + fffd},                           // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},                // encoded surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},     // beyond U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_with_replacement(c.bytes), c.expected) << c.bytes;
    EXPECT_TRUE(is_valid_utf8(utf8_with_replacement(c.bytes)));
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected) << c.bytes;
  }
}

// Whole-document reads count each page's code points and store them into a Python string of one,
// two or four bytes a character; ASCII runs are taken eight bytes at a time, so the cases put
// other characters before, inside and after whole words, and at the very end.
TEST(Utf8Text, CodePointsCountedAndStoredAcrossAsciiWords) {
  struct Case {
    std::string bytes;
    std::u32string code_points;
    std::uint32_t largest;  // beyond ASCII
  };
  const Case cases[] = {
      {"", U"", 0},
      {"plain ASCII, longer than two words", U"plain ASCII, longer than two words", 0},
      {"abcdefg\xC3\xA9hijklmnop", U"abcdefg\u00E9hijklmnop", 0xE9},
      {"\xC3\xA9" "abcdefgh" "\xE2\x82\xAC", U"\u00E9abcdefgh\u20AC", 0x20AC},
      {"abcdefghijklmnop\xF0\x9F\x98\x80", U"abcdefghijklmnop\U0001F600", 0x1F600},
      {"\xEF\xBF\xBDx\xC3\xA9", U"\uFFFDx\u00E9", 0xFFFD},
  };
  for (const Case& c : cases) {
    std::size_t count = 99;
    std::uint32_t largest = 99;
    ASSERT_TRUE(utf8_code_point_counts(c.bytes, count, largest)) << c.bytes;
    EXPECT_EQ(count, c.code_points.size()) << c.bytes;
    EXPECT_EQ(largest, c.largest) << c.bytes;
    std::u32string wide(count + 1, U'#');
    EXPECT_EQ(store_utf8_code_points(c.bytes, wide.data()), wide.data() + count) << c.bytes;
    EXPECT_EQ(wide, c.code_points + U"#") << c.bytes;
    if (largest <= 0xFFFF) {
      std::u16string narrow(count, u'#');
      store_utf8_code_points(c.bytes, narrow.data());
      EXPECT_EQ(std::u32string(narrow.begin(), narrow.end()), c.code_points) << c.bytes;
    }
    if (largest <= 0xFF) {
      std::string bytes(count, '#');
      store_utf8_code_points(c.bytes, reinterpret_cast<unsigned char*>(bytes.data()));
      EXPECT_EQ(std::u32string(reinterpret_cast<const unsigned char*>(bytes.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()) + count),
                c.code_points)
          << c.bytes;
    }
  }
  std::size_t count = 0;
  std::uint32_t largest = 0;
  EXPECT_FALSE(utf8_code_point_counts("abcdefgh\xE2\x82", count, largest));  // truncated
  EXPECT_FALSE(utf8_code_point_counts("abcdefghij\xC0\xAF", count, largest));  // overlong
}

}  // namespace
}  // namespace PelPython
