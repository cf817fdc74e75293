#pragma once
// The code points a font's Unicode charmap maps, kept as a two-level bit table: a font costs a
// small page index plus 32 bytes for every block of 256 code points it touches, not a flag byte
// for every code point of Unicode.

#include <array>
#include <cstdint>
#include <vector>

namespace PelExtract {

// Code points a coverage table can hold: all of Unicode.
inline constexpr uint32_t kFontCoverageSize = 0x110000;

class CodePointCoverage {
 public:
  bool covers(uint32_t c) const {
    if (c >= kFontCoverageSize || page_index_.empty()) return false;
    const uint16_t page = page_index_[c >> kPageBits];
    if (page == 0) return false;
    return (pages_[page - 1][(c & kPageMask) >> 6] >> (c & 63)) & 1u;
  }
  // Code points at or above kFontCoverageSize are ignored.
  void set(uint32_t c, bool covered);
  bool empty() const { return pages_.empty(); }

 private:
  static constexpr uint32_t kPageBits = 8;
  static constexpr uint32_t kPageMask = (1u << kPageBits) - 1;
  static constexpr uint32_t kPageCount = kFontCoverageSize >> kPageBits;
  using Page = std::array<uint64_t, (1u << kPageBits) / 64>;
  std::vector<uint16_t> page_index_;  // kPageCount entries once set; 0 = no code point there
  std::vector<Page> pages_;
};

}  // namespace PelExtract
