/*
 * Checks that read_cid_to_gid_map follows a Type0 font's DescendantFonts reference and reports
 * whether a CID-to-GID map is present, whether it is the identity, and its explicit GIDs.
 */
#include "pdf_fonts/cid_to_gid_map.h"

#include <gtest/gtest.h>

#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

// A descendant with no /CIDToGIDMap, or one holding an array, counts as a present identity. An
// unknown name, or a font that is not Type0, gives no map.
TEST(CidToGidMap, ReadFromTheDescendant) {
  const std::string type0 = "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [101 0 R] >>";
  const struct {
    std::string font, descendant;
    bool present, identity;
    std::vector<uint16_t> gids;
  } cases[] = {
      {type0, "<< /Subtype /CIDFontType2 >>", true, true, {}},
      {type0, "<< /CIDToGIDMap /Identity >>", true, true, {}},
      {type0, "<< /CIDToGIDMap 102 0 R >>", true, false, {3, 258}},
      {type0, "<< /CIDToGIDMap 103 0 R >>", false, false, {}},  // one byte only
      {type0, "<< /CIDToGIDMap /Other >>", false, false, {}},
      {type0, "<< /CIDToGIDMap [1 2] >>", true, true, {}},      // neither name nor reference
      {"<< /Subtype /TrueType /DescendantFonts [101 0 R] >>", "<< >>", false, false, {}},
  };
  for (const auto& c : cases) {
    auto document = PelFontTest::make_font_document(
        {"/F1 100 0 R", {{100, c.font}, {101, c.descendant}},
         {{102, std::string("\x00\x03\x01\x02\x05", 5)}, {103, std::string("\x05", 1)}}, 1});
    const PelCidToGidMap map = read_cid_to_gid_map(*document, document->load_object(100));
    EXPECT_EQ(map.present, c.present) << c.font << c.descendant;
    EXPECT_EQ(map.identity, c.identity) << c.font << c.descendant;
    EXPECT_EQ(map.gids, c.gids) << c.font << c.descendant;
  }
}

}  // namespace
}  // namespace PelExtract
