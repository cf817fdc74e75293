/*
 * Checks the property lookups against sample code points: general category, bidi class and script
 * for letters, digits, marks, controls, private use and astral code points, plus the defaults for
 * unassigned, too large and negative values. A second test reads single-step decompositions
 * through a small wrapper, and the raw record words behind them, whose header gives the length and
 * the decomposition type.
 */
#include "extract/unicode_properties.h"

#include <gtest/gtest.h>

#include <vector>

namespace PelExtract {
namespace {

TEST(UnicodeProperties, CategoryBidiClassAndScriptOfSampleCodePoints) {
  struct Case {
    std::int32_t code_point;
    int category;
    int bidi_class;
    int script;
  };
  // Each row is checked by all three lookups. 0x0378 and 0x05FF show that gaps inside assigned
  // ranges fall back to the same defaults as values outside Unicode or below zero.
  const Case cases[] = {
      {0x41, kCategoryLu, kBidiClassL, kScriptLatin},
      {0x05D0, kCategoryLo, kBidiClassR, kScriptHebrew},
      {0x0627, kCategoryLo, kBidiClassAL, kScriptArabic},
      {0x0661, kCategoryNd, kBidiClassAN, kScriptArabic},
      {0x31, kCategoryNd, kBidiClassEN, kScriptCommon},
      {0x20, kCategoryZs, kBidiClassWS, kScriptCommon},
      {0x09, kCategoryCc, kBidiClassS, kScriptCommon},
      {0x2029, kCategoryZp, kBidiClassB, kScriptCommon},
      {0x0301, kCategoryMn, kBidiClassNSM, kScriptInherited},
      {0x200D, kCategoryCf, kBidiClassBN, kScriptInherited},
      {0x2067, kCategoryCf, kBidiClassRLI, kScriptCommon},
      {0x4E2D, kCategoryLo, kBidiClassL, kScriptHan},
      {0x0E01, kCategoryLo, kBidiClassL, kScriptThai},
      {0x03B1, kCategoryLl, kBidiClassL, kScriptGreek},
      {0x1F600, kCategorySo, kBidiClassON, kScriptCommon},
      {0x20000, kCategoryLo, kBidiClassL, kScriptHan},
      {0xE000, kCategoryCo, kBidiClassL, kScriptUnknown},
      // Unassigned, past the last code point, negative: the defaults.
      {0x0378, kCategoryCn, kBidiClassON, kScriptUnknown},
      {0x05FF, kCategoryCn, kBidiClassON, kScriptUnknown},
      {0x110000, kCategoryCn, kBidiClassON, kScriptUnknown},
      {-5, kCategoryCn, kBidiClassON, kScriptUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unicode_general_category(c.code_point), c.category) << std::hex << c.code_point;
    EXPECT_EQ(unicode_bidi_class(c.code_point), c.bidi_class) << std::hex << c.code_point;
    EXPECT_EQ(unicode_script(c.code_point), c.script) << std::hex << c.code_point;
  }
  // Script numbers are pinned here, so reordering the script list fails this test.
  EXPECT_EQ(kScriptCommon, 0);
  EXPECT_EQ(kScriptInherited, 40);
  EXPECT_EQ(kScriptUnknown, 102);
  // The full record carries the canonical combining class next to the category; for the acute mark
  // that class is 230.
  const PelUnicodePropertyRecord acute = unicode_property_record(0x0301);
  EXPECT_EQ(acute.combining_class, 230);
  EXPECT_EQ(acute.general_category, kCategoryMn);
}

// Copies the filled prefix of a fixed buffer, so a zero length yields an empty vector. The buffer
// holds kUnicodeDecompositionMaxLength entries, which must be at least 18 for the test below.
std::vector<std::int32_t> decompose(std::int32_t code_point) {
  std::int32_t out[kUnicodeDecompositionMaxLength];
  const int length = unicode_compat_decompose(code_point, out);
  return std::vector<std::int32_t>(out, out + length);
}

TEST(UnicodeProperties, SingleStepDecompositions) {
  EXPECT_EQ(decompose(0xFB01), (std::vector<std::int32_t>{'f', 'i'}));
  EXPECT_EQ(decompose(0xFDFA).size(), 18u);
  // Only one step is taken: 0xFB49 comes back as it is, not decomposed in turn.
  EXPECT_EQ(decompose(0xFB2C), (std::vector<std::int32_t>{0xFB49, 0x05C1}));  // not recursive
  EXPECT_EQ(decompose(0xFEFB), (std::vector<std::int32_t>{0x0644, 0x0627}));
  EXPECT_EQ(decompose(0x1D15E), (std::vector<std::int32_t>{0x1D157, 0x1D165}));  // surrogate pairs
  EXPECT_EQ(decompose(0x00E9), (std::vector<std::int32_t>{'e', 0x0301}));
  EXPECT_TRUE(decompose(0x41).empty());
  EXPECT_TRUE(decompose(0xAC00).empty());  // Hangul syllables decompose by algorithm, not by table
  EXPECT_TRUE(decompose(0x110000).empty());
  EXPECT_TRUE(decompose(-1).empty());

  // The record stores astral code points as surrogate pairs, so two code points take four words
  // after the header. The header's bits above the low byte give the count, 2, and its low byte
  // tells canonical from compatibility.
  const auto record = unicode_decomposition_record(0x1D15E);
  ASSERT_EQ(record.size(), 5u);  // header word and two surrogate pairs
  EXPECT_EQ(record[0] >> 8, 2);
  EXPECT_EQ(unicode_decomposition_record(0x41).size(), 1u);
  EXPECT_NE(unicode_decomposition_record(0xFB01)[0] & 0xFF,
            unicode_decomposition_record(0x00E9)[0] & 0xFF);  // compatibility vs canonical type
}

}  // namespace
}  // namespace PelExtract
