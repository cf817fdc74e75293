/*
 * Checks the per-code-point coverage set. Bits set anywhere from 0 to 0x10FFFF are held exactly,
 * with their neighbours untouched. Values at or past kFontCoverageSize are ignored by set and
 * reported absent by covers. Clearing a bit works, and clearing an unset one leaves the set empty.
 */
#include "insert_text/code_point_coverage.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

TEST(CodePointCoverage, HoldsWhatIsSetAcrossAllOfUnicode) {
  CodePointCoverage coverage;
  EXPECT_TRUE(coverage.empty());
  EXPECT_FALSE(coverage.covers('A'));
  const uint32_t held[] = {0x0u, 0x41u, 0xFFu, 0x100u, 0x1F600u, 0x10FFFFu};
  for (uint32_t c : held) coverage.set(c, true);
  for (uint32_t c : held) EXPECT_TRUE(coverage.covers(c));
  for (uint32_t c : {0x40u, 0x42u, 0x1FFu, 0x1F601u, 0x10FFFEu}) EXPECT_FALSE(coverage.covers(c));
  // Beyond Unicode: never held, never stored.
  coverage.set(kFontCoverageSize, true);
  EXPECT_FALSE(coverage.covers(kFontCoverageSize));
  EXPECT_FALSE(coverage.covers(0xFFFFFFFFu));
  coverage.set(0x41, false);
  EXPECT_FALSE(coverage.covers(0x41));
  EXPECT_TRUE(coverage.covers(0x0));
  // Clearing what was never set adds nothing.
  CodePointCoverage other;
  other.set(0x41, false);
  EXPECT_TRUE(other.empty());
}

}  // namespace
}  // namespace PelExtract
