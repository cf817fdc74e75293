/*
 * Table test for decode_run_length: each encoded input and the exact text it must give.
 */
#include "pdf/filters/run_length.h"

#include <gtest/gtest.h>

#include <string>

using namespace PelExtract;

TEST(RunLength, DecodeTable) {
  struct Case {
    std::vector<uint8_t> input;
    std::string output;
  };
  // Byte 0x02 copies the next three bytes, 0xFE repeats one byte 257-254=3 times and 0x80 ends the
  // data; a literal or run missing its bytes gives empty output.
  const Case cases[] = {
      {{0x02, 'a', 'b', 'c', 0xFE, 'x', 0x80}, "abcxxx"},
      {{0x02, 'a', 'b', 'c', 0xFE, 'x'}, "abcxxx"},
      {{0x02, 'a', 'b', 'c', 0x80, 0x00, 'q'}, "abc"},
      {{0x05, 'a', 'b'}, ""},
      {{0x00, 'a', 0xFE}, ""},
      {{0x81, 'z'}, std::string(128, 'z')},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const auto out = decode_run_length(c.input);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.output);
  }
}
