/*
 * Decodes LZW data by pulling codes of the current width from a bit buffer, looking each up in a
 * table of prefix-linked entries, and writing its string into the output from the back. After each
 * code it adds one entry: the previous code's string plus the current string's first byte. A clear
 * code resets the width and the table; the end code or too few remaining bits returns what was
 * produced.
 */
#include "pdf/filters/lzw.h"

#include "pdf/limits.h"

namespace PelExtract {

namespace {

constexpr int kClearCode = 256;
constexpr int kEndCode = 257;
constexpr int kFirstFreeCode = 258;
constexpr int kTableSize = 4096;

// Each entry is its prefix code plus one byte; strings are written back to front.
struct LzwEntry {
  // Code of the string without its last byte; first and length are stored so a new entry needs no
  // chain walk.
  uint16_t prefix = 0;
  uint8_t last = 0;
  uint8_t first = 0;
  uint32_t length = 0;
};

}  // namespace

std::vector<uint8_t> decode_lzw(std::span<const uint8_t> input, int32_t early_change) {
  std::vector<LzwEntry> table(kTableSize);
  for (int k = 0; k < 256; ++k) {
    table[k].last = static_cast<uint8_t>(k);
    table[k].first = static_cast<uint8_t>(k);
    table[k].length = 1;
  }
  std::vector<uint8_t> out;
  out.reserve(input.size() * 2);
  int width = 9;
  int next_code = kFirstFreeCode;
  int previous = -1;
  uint64_t bit_buffer = 0;
  int bit_count = 0;
  size_t position = 0;
  while (true) {
    while (bit_count < width && position < input.size()) {
      bit_buffer = (bit_buffer << 8) | input[position++];
      bit_count += 8;
    }
    if (bit_count < width) return out;
    const int code = static_cast<int>((bit_buffer >> (bit_count - width)) & ((1u << width) - 1));
    bit_count -= width;
    if (code == kClearCode) {
      width = 9;
      next_code = kFirstFreeCode;
      previous = -1;
      continue;
    }
    if (code == kEndCode) return out;
    uint32_t length = 0;
    uint8_t first = 0;
    if (code < next_code && (code < 256 || code >= kFirstFreeCode)) {
      length = table[code].length;
      first = table[code].first;
    } else if (code == next_code && previous >= 0) {
      length = table[previous].length + 1;
      first = table[previous].first;
    } else {
      return {};
    }
    if (out.size() + length > kMaxDecodedStreamBytes) return {};
    const size_t start = out.size();
    out.resize(start + length);
    uint8_t* dst = out.data() + start;
    int walk = code;
    uint32_t remaining = length;
    if (code == next_code) {
      dst[--remaining] = first;  // the previous string followed by its own first byte
      walk = previous;
    }
    while (remaining > 0) {
      dst[--remaining] = table[walk].last;
      walk = table[walk].prefix;
    }
    // No entry follows the first code after a clear, and none once all 4096 slots are used.
    if (previous >= 0 && next_code < kTableSize) {
      LzwEntry& entry = table[next_code];
      entry.prefix = static_cast<uint16_t>(previous);
      entry.last = first;
      entry.first = table[previous].first;
      entry.length = table[previous].length + 1;
      ++next_code;
      // With early_change 1 the width grows one code early: at 9 bits, next_code reaching 511
      // switches to 10 bits instead of 512.
      if (width < 12 && next_code == (1 << width) - early_change) ++width;
    }
    previous = code;
  }
}

}  // namespace PelExtract
