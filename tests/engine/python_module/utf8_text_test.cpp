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

}  // namespace
}  // namespace PelPython
