/*
 * Builds the table lazily: clearing a bit where nothing was ever set allocates nothing.
 */
#include "insert_text/code_point_coverage.h"

namespace PelExtract {

void CodePointCoverage::set(uint32_t c, bool covered) {
  if (c >= kFontCoverageSize) return;
  if (page_index_.empty()) {
    if (!covered) return;
    page_index_.assign(kPageCount, 0);
  }
  uint16_t& page = page_index_[c >> kPageBits];
  if (page == 0) {
    if (!covered) return;
    pages_.push_back(Page{});
    page = static_cast<uint16_t>(pages_.size());
  }
  // Page numbers are 1-based so that 0 can mark an absent page. For c = 0x41 this is page 0, word
  // 0x41 >> 6 = 1, bit 1.
  uint64_t& word = pages_[page - 1][(c & kPageMask) >> 6];
  const uint64_t bit = uint64_t{1} << (c & 63);
  word = covered ? (word | bit) : (word & ~bit);
}

}  // namespace PelExtract
