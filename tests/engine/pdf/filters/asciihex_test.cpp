/*
 * Tests ASCIIHex decoding: blanks and non-hex characters are skipped, case is ignored, '>' ends
 * the data, an odd last digit is padded with 0, and input without '>' still decodes.
 */
#include "pdf/filters/asciihex.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;

TEST(AsciiHex, DecodeTable) {
  struct Case {
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"48 65 6C 6c 6F>", "Hello"}, {"ABC>", "\xAB\xC0"}, {"4G8>", "\x48"},
      {"xyz", ""},                  {"41>42", "A"},       {"41", "A"},
  };
  for (const Case& c : cases) {
    const auto out = decode_ascii_hex(PelTest::to_bytes(c.input));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.output) << c.input;
  }
}
