/*
 * Tests the ASCII85 decoder. An optional "<~" is allowed only at the very start, and "~" ends the
 * data. Blanks and bytes outside the digit range are skipped, and "z" stands for four zero bytes.
 * A short last group gives one byte fewer than its digits, and malformed input gives empty output.
 * emit_ascii85_group is also checked on a group whose value is above 2^32 - 1.
 */
#include "pdf/filters/ascii85.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;

TEST(Ascii85, DecodeTable) {
  struct Case {
    std::string input;
    std::string output;
  };
  // A "z" inside a group, or a last group of a single digit, is malformed; '{', '}', 'v' and
  // control bytes lie outside the digit range and are skipped.
  const Case cases[] = {
      {"87cURDZ~>", "Hello"},
      {"<~87cURDZ~>", "Hello"},
      // With a blank first, "<" is a digit and "~" ends the data after one digit: malformed.
      {" <~87cURDZ~>", ""},
      {"87cURz87cURDZ", std::string("Hell\0\0\0\0Hello", 13)},
      {"87z", ""},
      {"87cURD{Z\x01", "Hello"},
      {"8~", ""},
      {"87~", "H"},
      {"8 7\tc\nU{R}DvZ", "Hello"},
      {"s8W-!", "\xFF\xFF\xFF\xFF"},
  };
  for (const Case& c : cases) {
    const auto out = decode_ascii85(PelTest::to_bytes(c.input));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.output) << c.input;
  }
}

TEST(Ascii85, OversizedGroupWraps) {
  const uint32_t digits[5] = {84, 84, 84, 84, 84};  // "uuuuu" exceeds 2^32 - 1
  std::vector<uint8_t> out;
  // Five digits of 84 each, the largest digit value.
  emit_ascii85_group(digits, 5, out);
  ASSERT_EQ(out.size(), 4u);
  // The group's value worked out in 64 bits: 84 times the sum of 85^4 down to 85^0; only its low
  // 32 bits are expected in the output.
  const uint64_t full = 84ull * (85ull * 85 * 85 * 85 + 85 * 85 * 85 + 85 * 85 + 85 + 1);
  const auto wrapped = static_cast<uint32_t>(full);
  EXPECT_EQ(out[0], static_cast<uint8_t>(wrapped >> 24));
  EXPECT_EQ(out[3], static_cast<uint8_t>(wrapped));
}
