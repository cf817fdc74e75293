#include "pdf/name_decoding.h"

#include <string>

#include <gtest/gtest.h>

#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

TEST(NameDecoding, EscapesGiveTheirBytes) {
  struct Case {
    const char* raw;
    std::string decoded;
  };
  const Case cases[] = {
      {"Fmx", "Fmx"},
      {"F#6Dx", "Fmx"},
      {"TimesNewRoman#2CBold", "TimesNewRoman,Bold"},
      {"RBFYGC#2bHelvetica", "RBFYGC+Helvetica"},  // lower-case digits too
      {"A#20B", "A B"},
      {"#23#23", "##"},
      {"F#E9", "F\xE9"},
      {"F#00x", "F#00x"},  // no name holds a NUL byte
      {"F#4", "F#4"},      // too few digits
      {"F#GZ", "F#GZ"},    // not hexadecimal
      {"F#", "F#"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_pdf_name(c.raw), c.decoded) << c.raw;
}

// Every reader of names compares them by their decoded bytes: content operands, name values,
// dictionary keys and the name-to-reference maps of resources.
TEST(NameDecoding, ReadersDecode) {
  const std::string content = "/F#6Dx Do";
  const std::vector<uint8_t> bytes(content.begin(), content.end());
  size_t position = 0;
  PelContentValue value;
  ASSERT_TRUE(read_content_value(bytes, position, value));
  EXPECT_EQ(value.name, "Fmx");

  EXPECT_EQ(name_value_of_key("<< /BaseFont /RBFYGC#2BHelvetica >>", "/BaseFont"),
            "RBFYGC+Helvetica");
  EXPECT_EQ(parse_name_text(" /Device#52GB"), "DeviceRGB");
  const auto entries = parse_dict_entries("<< /F#31 5 0 R /CS#30 /DeviceRGB >>");
  EXPECT_EQ(entries.count("F1"), 1u);
  EXPECT_EQ(entries.count("CS0"), 1u);
  const auto references = parse_name_reference_map("<< /Im#31 7 0 R /Fm#20x 8 0 R >>");
  EXPECT_EQ(references.at("Im1"), 7);
  EXPECT_EQ(references.at("Fm x"), 8);
}

}  // namespace
}  // namespace PelExtract
