#include "pdf_fonts/cid_cmaps.h"

#include <gtest/gtest.h>

#include "tests/engine/pdf_fonts/unicode_values.h"

namespace PelExtract {
namespace {

using PelFontTest::at;
using PelFontTest::Values;

TEST(CidCMaps, CodesLeadToCidsThroughTheCMapAndItsBase) {
  struct Case {
    const char* cmap;
    std::uint32_t code;
    std::int32_t cid;  // -1: none
  };
  const Case cases[] = {
      {"90ms-RKSJ-H", 0x82A0, 843},  // Shift-JIS hiragana a
      {"90ms-RKSJ-H", 0x41, 264},    // one-byte A: 0x20..0x7D from CID 231
      {"90ms-RKSJ-H", 0xB1, 343},    // half-width katakana a: 0xA0..0xDF from CID 326
      {"90ms-RKSJ-V", 0x82A0, 843},  // from its base
      {"90ms-RKSJ-V", 0x815B, 7891}, // its own vertical prolonged sound mark
      {"90ms-RKSJ-H", 0x815B, 660},
      {"EUC-H", 0xA4A2, 843},        // EUC-JP hiragana a
      {"GBK-EUC-H", 0xB0A1, 940},    // GBK U+554A
      {"ETenms-B5-H", 0xA440, 595},  // Big5 U+4E00 through ETen-B5-H
      {"KSCms-UHC-H", 0xB0A1, 1086}, // UHC U+AC00
      {"90ms-RKSJ-H", 0x8140 - 1, -1},
  };
  for (const Case& c : cases) {
    const CodeToUnicodeMap& cids = *predefined_code_cids(c.cmap);
    ASSERT_FALSE(cids.empty()) << c.cmap;
    if (c.cid < 0) {
      EXPECT_TRUE(at(cids, static_cast<std::int32_t>(c.code)).empty()) << c.cmap << " " << c.code;
    } else {
      EXPECT_EQ(at(cids, static_cast<std::int32_t>(c.code)), Values{c.cid}) << c.cmap << " " << c.code;
    }
  }
  EXPECT_TRUE(predefined_code_cids("Identity-H")->empty());
  EXPECT_TRUE(predefined_code_cids("90ms-rksj-h")->empty());
  // Built once and shared.
  EXPECT_EQ(predefined_code_cids("90ms-RKSJ-V"), predefined_code_cids("90ms-RKSJ-V"));
}

TEST(CidCMaps, WritingModeAndCodeSpaceRanges) {
  ASSERT_NE(find_cid_cmap("90ms-RKSJ-V"), nullptr);
  EXPECT_EQ(find_cid_cmap("90ms-RKSJ-V")->wmode, 1);
  EXPECT_EQ(find_cid_cmap("V")->wmode, 1);
  EXPECT_EQ(find_cid_cmap("H")->wmode, 0);
  EXPECT_EQ(find_cid_cmap("UniJIS-UCS2-H"), nullptr);
  // The vertical CMap has the ranges of its base, two-byte ones first.
  const PelCodeSpaceRanges ranges = predefined_codespace_ranges("90ms-RKSJ-V");
  const PelCodeSpaceRanges expected = {{2, 0x8140, 0x9FFC}, {2, 0xE040, 0xFCFC}, {1, 0x00, 0x80}, {1, 0xA0, 0xDF}};
  EXPECT_EQ(ranges, expected);
  EXPECT_TRUE(predefined_codespace_ranges("NoSuchCMap").empty());
}

// Under a UTF-8 CMap the code's bytes are the text's UTF-8; a malformed sequence spells nothing.
TEST(CidCMaps, Utf8CMapCodesAreTheirText) {
  for (const char* name : {"UniGB-UTF8-H", "UniJIS-UTF8-V", "UniKS-UTF8-H", "UniCNS-UTF8-H"}) {
    EXPECT_EQ(unicode_cmap_code_form(name), PelUnicodeCodeForm::utf8) << name;
    EXPECT_TRUE(is_utf8_codespace(predefined_codespace_ranges(name))) << name;
  }
  EXPECT_FALSE(is_utf8_codespace(predefined_codespace_ranges("UniGB-UTF16-H")));
  EXPECT_FALSE(is_utf8_codespace({{2, 0x0000, 0xFFFF}}));
  const struct {
    std::uint32_t code;
    std::uint32_t character;
  } cases[] = {
      {0x41, 0x41},           {0xC3A9, 0xE9},       {0xE4B8AD, 0x4E2D}, {0xF09F9880, 0x1F600},
      {0xC0AF, 0},            {0xE08080, 0},        {0xEDA080, 0},      {0xC341, 0},
      {0x80, 0},              {0xF4908080, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode_code_character(PelUnicodeCodeForm::utf8, c.code), c.character) << std::hex << c.code;
  }
}

}  // namespace
}  // namespace PelExtract
