#include "extract/unicode_composition.h"

#include <gtest/gtest.h>

#include <vector>

namespace PelExtract {
namespace {

TEST(UnicodeComposition, NormalizationFormC) {
  const struct {
    std::vector<uint32_t> text;
    std::vector<uint32_t> nfc;
  } cases[] = {
      {{}, {}},
      {{'e', 0x300}, {0xE8}},                          // e grave
      {{'u', 0x308, 0x301}, {0x1D8}},                  // u diaeresis acute, in two steps
      {{'x', 0x301}, {'x', 0x301}},                    // no precomposed letter
      {{'a', 0x301, 0x301}, {0xE1, 0x301}},            // the second acute is blocked
      {{'e', 0x301, 0x323}, {0x1EB9, 0x301}},          // marks ordered: dot below composes first
      {{0xE9, 0x323}, {0x1EB9, 0x301}},                // a precomposed letter is taken apart
      {{0x212B}, {0xC5}},                              // angstrom sign: a singleton
      {{0x915, 0x93C}, {0x915, 0x93C}},                // Devanagari qa: excluded from composition
      {{0x344}, {0x308, 0x301}},                       // a non-starter decomposition
      {{0x1100, 0x1161, 0x11A8}, {0xAC01}},            // Hangul jamo to a syllable
      {{0xAC00, 0x11A8}, {0xAC01}},                    // a syllable takes a trailing consonant
      {{0x301, 'e'}, {0x301, 'e'}},                    // a mark before any base stays
      {{'A', 0x30A, 0x110000}, {0xC5, 0x110000}},      // a value outside Unicode is kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode_nfc(c.text), c.nfc) << (c.text.empty() ? 0 : c.text[0]);
  }
  EXPECT_EQ(unicode_compose_pair('e', 0x301), 0xE9u);
  EXPECT_EQ(unicode_compose_pair(0x915, 0x93C), 0u);
  EXPECT_EQ(unicode_compose_pair('x', 0x301), 0u);
}

}  // namespace
}  // namespace PelExtract
