#pragma once
// Unicode character properties of UCD 16.0.0: general category, bidi class, script and the
// single-step decomposition mapping.

#include <cstdint>
#include <span>

#include "extract/unicode_tables.h"

namespace PelExtract {

// General category values, in the alphabetical order of their abbreviations.
enum PelGeneralCategory : int {
  kCategoryCc, kCategoryCf, kCategoryCn, kCategoryCo, kCategoryCs, kCategoryLl, kCategoryLm,
  kCategoryLo, kCategoryLt, kCategoryLu, kCategoryMc, kCategoryMe, kCategoryMn, kCategoryNd,
  kCategoryNl, kCategoryNo, kCategoryPc, kCategoryPd, kCategoryPe, kCategoryPf, kCategoryPi,
  kCategoryPo, kCategoryPs, kCategorySc, kCategorySk, kCategorySm, kCategorySo, kCategoryZl,
  kCategoryZp, kCategoryZs,
};

// Bidi class values as the UCD lists them.
enum PelUnicodeBidiClass : int {
  kBidiClassL, kBidiClassLRE, kBidiClassLRO, kBidiClassR, kBidiClassAL, kBidiClassRLE,
  kBidiClassRLO, kBidiClassPDF, kBidiClassEN, kBidiClassES, kBidiClassET, kBidiClassAN,
  kBidiClassCS, kBidiClassNSM, kBidiClassBN, kBidiClassB, kBidiClassS, kBidiClassWS,
  kBidiClassON, kBidiClassLRI, kBidiClassRLI, kBidiClassFSI, kBidiClassPDI,
};

struct PelUnicodePropertyRecord {
  std::uint8_t general_category = kCategoryCn;
  std::uint8_t combining_class = 0;
  std::uint8_t bidi_class = kBidiClassON;
  std::uint8_t east_asian_width = 0;
  std::uint8_t script = kScriptUnknown;
  std::uint8_t line_break = 0;
};

// The row of a code point's record in kUnicodePropertyRecords: every shown glyph asks for its
// bidi class and general category, so the lookups are inline.
inline std::size_t unicode_property_row(std::int32_t code_point) {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp >= 0x110000) return 0;
  const std::size_t block = kUnicodePropertyStage1[cp >> 8];
  const std::size_t row = kUnicodePropertyStage2[(block << 5) + ((cp >> 3) & 31)];
  return kUnicodePropertyStage3[(row << 3) + (cp & 7)];
}

// Code points outside 0..U+10FFFF (negative ones included) get the record of an unassigned one.
PelUnicodePropertyRecord unicode_property_record(std::int32_t code_point);
inline int unicode_general_category(std::int32_t code_point) {
  return kUnicodePropertyRecords[unicode_property_row(code_point)][0];
}
inline int unicode_bidi_class(std::int32_t code_point) {
  return kUnicodePropertyRecords[unicode_property_row(code_point)][2];
}
inline int unicode_script(std::int32_t code_point) {
  return kUnicodePropertyRecords[unicode_property_row(code_point)][4];
}

// The decomposition record: one word holding the mapping's length (high byte) and type (low
// byte), then the mapping in UTF-16 code units. A code point without mapping gives one zero word.
std::span<const std::uint16_t> unicode_decomposition_record(std::int32_t code_point);

// Writes the single-step decomposition mapping of a code point (canonical or compatibility) and
// returns its length; 0 when the code point has none.
int unicode_compat_decompose(std::int32_t code_point,
                             std::int32_t (&out)[kUnicodeDecompositionMaxLength]);

}  // namespace PelExtract
