/*
 * Looks up per-code-point Unicode data in generated tables. Property records come through the
 * header's inline three-stage index, and decomposition records through a second three-stage index
 * into one array of 16-bit words. unicode_compat_decompose reads unicode_decomposition_record and
 * turns its UTF-16 units back into code points.
 */
#include "extract/unicode_properties.h"

#include <algorithm>

namespace PelExtract {
namespace {

constexpr std::uint32_t kCodePointLimit = 0x110000;

// Stage 1 is indexed by 1024-point blocks (cp >> 10), stage 2 by 16-point rows within the block,
// and stage 3 gives the word offset. For U+00E9 that is Stage1[0], then Stage2[(block << 6) + 14],
// then Stage3[(row << 4) + 9]. Negative inputs become huge unsigned values and, like anything past
// U+10FFFF, get offset 0.
std::size_t decomposition_offset(std::int32_t code_point) {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp >= kCodePointLimit) return 0;
  const std::size_t block = kUnicodeDecompositionStage1[cp >> 10];
  const std::size_t row = kUnicodeDecompositionStage2[(block << 6) + ((cp >> 4) & 63)];
  return kUnicodeDecompositionStage3[(row << 4) + (cp & 15)];
}

bool starts_surrogate_pair(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDC00; }

}  // namespace

PelUnicodePropertyRecord unicode_property_record(std::int32_t code_point) {
  const std::uint8_t* row = kUnicodePropertyRecords[unicode_property_row(code_point)];
  return {row[0], row[1], row[2], row[3], row[4], row[5]};
}

std::span<const std::uint16_t> unicode_decomposition_record(std::int32_t code_point) {
  const std::span<const std::uint16_t> words(kUnicodeDecompositionWords);
  const std::size_t offset = decomposition_offset(code_point);
  // The count in the high byte is in code points, not units, so the loop steps two units where a
  // pair starts. It stops at the array's end so a count cannot carry the span past it.
  const std::size_t count = words[offset] >> 8;
  std::size_t end = offset + 1;
  for (std::size_t i = 0; i < count && end < words.size(); ++i) {
    end += starts_surrogate_pair(words[end]) ? 2 : 1;
  }
  return words.subspan(offset, std::min(end, words.size()) - offset);
}

int unicode_compat_decompose(std::int32_t code_point,
                             std::int32_t (&out)[kUnicodeDecompositionMaxLength]) {
  const std::span<const std::uint16_t> record = unicode_decomposition_record(code_point);
  const std::size_t count = record[0] >> 8;
  int written = 0;
  // Stops at whichever comes first: the record's end, the header's count, or the capacity of
  // `out`.
  for (std::size_t unit = 1; unit < record.size() && static_cast<std::size_t>(written) < count &&
                             written < kUnicodeDecompositionMaxLength;) {
    const std::uint16_t first = record[unit];
    if (starts_surrogate_pair(first) && unit + 1 < record.size()) {
      // For example, units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out[written++] = 0x10000 + ((first - 0xD800) << 10) + (record[unit + 1] - 0xDC00);
      unit += 2;
    } else {
      out[written++] = first;
      unit += 1;
    }
  }
  return written;
}

}  // namespace PelExtract
