/*
 * Tests the writers used when content is written back. format_trimmed_number prints a float with
 * its trailing zeros removed. content_number_to_float maps a double operand into float range,
 * turning NaN into 0. append_hex_string appends bytes as uppercase hex digits in angle brackets.
 */
#include "redact/content_serializer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace PelExtract;

namespace {

std::string number_text(float value) {
  // 64 bytes hold the longest text in these cases, the 40 characters of the negative largest
  // float.
  char buffer[64];
  format_trimmed_number(buffer, sizeof buffer, value);
  return buffer;
}

}  // namespace

TEST(ContentSerializer, NumberTexts) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {12.0f, "12"},        {0.5f, "0.5"},           {0.1f, "0.100000001"},
      {72.12f, "72.120002747"}, {-1234.5678f, "-1234.567749023"}, {-1e-10f, "-0"},
      {0.0f, "0"},          {100.0f, "100"},         {-3.5f, "-3.5"},
      {123456789.0f, "123456792"}, {-0.0f, "-0"},
  };
  // The texts show the float actually stored, so 0.1 becomes 0.100000001, and a magnitude below
  // the printed precision, such as -1e-10, comes out as -0.
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
  // Values past 1e30 get their plain digits, an infinite one the largest float.
  EXPECT_EQ(number_text(1e30f), "1000000015047466219876688855040");
  EXPECT_EQ(number_text(-std::numeric_limits<float>::infinity()),
            "-340282346638528859811704183484516925440");
  // A double operand past the float range is written as the largest float, NaN as 0.
  EXPECT_EQ(number_text(content_number_to_float(1e300)),
            "340282346638528859811704183484516925440");
  EXPECT_EQ(number_text(content_number_to_float(-1e300)),
            "-340282346638528859811704183484516925440");
  EXPECT_EQ(number_text(content_number_to_float(std::numeric_limits<double>::quiet_NaN())), "0");
}

TEST(ContentSerializer, HexStrings) {
  std::string out = "x";
  append_hex_string(out, {'a', 0x00, 0xFF, 0x1C});
  // An empty byte list still writes <>.
  append_hex_string(out, {});
  EXPECT_EQ(out, "x<6100FF1C><>");
}
