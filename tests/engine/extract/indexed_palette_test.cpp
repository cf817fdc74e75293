/*
 * Tests indexed_palette_lookup against a table of /Indexed colour space arrays. Each case gives
 * the expected found flag, the lookup bytes decoded from a hex or literal string, and the object
 * number of a lookup stream. Cases cover the short /I name, bases given by reference or as an ICC
 * array, literal escapes and brackets, and arrays that yield nothing.
 */
#include "extract/indexed_palette.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(IndexedPalette, LookupIsTheFourthElement) {
  struct Case {
    const char* what;
    const char* array;
    bool found;
    Bytes bytes;
    // Object number of a referenced lookup stream, or -1 when the lookup is written inline; bytes
    // stay empty when it is set.
    int32_t stream;
  };
  // Hex digits pair into bytes: in "1G2" the G reads as 0, giving 0x10, and the lone trailing 2 is
  // dropped.
  const Case cases[] = {
      {"hex over DeviceRGB", "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", true,
       {0xFF, 0, 0, 0, 0xFF, 0}, -1},
      {"short name", "[/I /DeviceRGB 0 <0a0B0c>]", true, {0x0A, 0x0B, 0x0C}, -1},
      {"odd digit dropped, non-digit as 0", "[/Indexed /DeviceGray 1 <1G2>]", true, {0x10}, -1},
      {"stream reference", "[/Indexed /DeviceRGB 255 12 0 R]", true, {}, 12},
      // The base's own reference must not be taken for the lookup stream.
      {"ICC base by reference, hex lookup", "[/Indexed [/ICCBased 5 0 R] 1 <000000FFFFFF>]", true,
       {0, 0, 0, 0xFF, 0xFF, 0xFF}, -1},
      {"ICC base by reference, stream lookup", "[/Indexed [/ICCBased 5 0 R] 255 9 0 R]", true, {}, 9},
      {"base by reference", "[/Indexed 5 0 R 1 (abc)]", true, {'a', 'b', 'c'}, -1},
      {"literal with escapes", "[/Indexed /DeviceRGB 1 (\\377\\)\\n\\\\x)]", true,
       {0xFF, ')', '\n', '\\', 'x'}, -1},
      {"literal holding brackets", "[/Indexed /DeviceRGB 0 (]\\(x)]", true, {']', '(', 'x'}, -1},
      {"unterminated hex", "[/Indexed /DeviceRGB 0 <FF00]", false, {}, -1},
      {"no lookup", "[/Indexed /DeviceRGB 1]", false, {}, -1},
      {"not Indexed", "[/Separation /Spot /DeviceCMYK 4 0 R]", false, {}, -1},
      {"lookup a number", "[/Indexed /DeviceRGB 1 7]", false, {}, -1},
  };
  for (const Case& c : cases) {
    PelPaletteLookup lookup = indexed_palette_lookup(c.array);
    EXPECT_EQ(lookup.found, c.found) << c.what;
    EXPECT_EQ(lookup.bytes, c.bytes) << c.what;
    EXPECT_EQ(lookup.stream_object, c.stream) << c.what;
  }
}

}  // namespace
}  // namespace PelExtract
