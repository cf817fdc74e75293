/*
 * Expands run-length data: a length byte below 128 copies the next length + 1 bytes, one above 128
 * repeats the next byte 257 - length times, and 128 ends the data.
 */
#include "pdf/filters/run_length.h"

#include "pdf/limits.h"

namespace PelExtract {

std::vector<uint8_t> decode_run_length(std::span<const uint8_t> input) {
  std::vector<uint8_t> out;
  size_t p = 0;
  while (p < input.size()) {
    const unsigned length = input[p];
    if (length == 128) break;
    if (length < 128) {
      const size_t count = length + 1;
      if (input.size() - p - 1 < count) return {};
      if (out.size() + count > kMaxDecodedStreamBytes) return {};
      out.insert(out.end(), input.begin() + static_cast<ptrdiff_t>(p + 1),
                 input.begin() + static_cast<ptrdiff_t>(p + 1 + count));
      p += count + 1;
    } else {
      if (p + 1 >= input.size()) return {};
      // Example: 254 repeats the byte three times.
      const size_t count = 257 - length;
      if (out.size() + count > kMaxDecodedStreamBytes) return {};
      out.insert(out.end(), count, input[p + 1]);
      p += 2;
    }
  }
  return out;
}

}  // namespace PelExtract
