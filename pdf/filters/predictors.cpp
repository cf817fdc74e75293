/*
 * Undoes TIFF predictor 2 by adding each byte to the byte one pixel to its left, or PNG predictors
 * 10 to 15, whose per-row tag byte picks how each byte was predicted from the decoded left, upper
 * and upper-left bytes. Row and pixel sizes come from bits per component, colors and columns. The
 * previous decoded row supplies the upper values, zeros before the first row.
 */
#include "pdf/filters/predictors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace PelExtract {

namespace {

// Picks the neighbor closest to left + up - upper_left, ties going to left, then up. Example: left
// 10, up 20, upper_left 15 gives p 15 and distances 5, 5, 0, so upper_left.
uint8_t paeth(int left, int up, int upper_left) {
  const int p = left + up - upper_left;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upper_left);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(left);
  if (pb <= pc) return static_cast<uint8_t>(up);
  return static_cast<uint8_t>(upper_left);
}

}  // namespace

std::vector<uint8_t> apply_predictor(std::span<const uint8_t> input, const PelDecodeParms& parms) {
  const int predictor = parms.predictor;
  if (predictor <= 1 || (predictor > 2 && predictor < 10) || predictor > 15) {
    return {input.begin(), input.end()};
  }
  int64_t bits_per_pixel = 0;
  int64_t bits_per_row = 0;
  // Example: 8 bits, 3 colors, 100 columns give 2400 bits, so 300-byte rows and 3-byte pixels.
  if (__builtin_mul_overflow(static_cast<int64_t>(parms.bits_per_component), parms.colors,
                             &bits_per_pixel) ||
      __builtin_mul_overflow(bits_per_pixel, static_cast<int64_t>(parms.columns), &bits_per_row) ||
      bits_per_row > INT64_MAX - 7) {
    return {};
  }
  const int64_t row_length = (bits_per_row + 7) / 8;
  // Pixels narrower than a byte still step back one byte.
  const int64_t pixel_bytes = std::max<int64_t>(1, (bits_per_pixel + 7) / 8);
  if (row_length <= 0) return {};
  const auto r = static_cast<uint64_t>(row_length);
  const auto b = static_cast<size_t>(pixel_bytes);

  if (predictor == 2) {
    // TIFF rows carry no tag byte; a trailing partial row is dropped.
    const uint64_t rows = input.size() / r;
    std::vector<uint8_t> out(input.begin(), input.begin() + static_cast<ptrdiff_t>(rows * r));
    for (uint64_t row = 0; row < rows; ++row) {
      uint8_t* line = out.data() + row * r;
      for (size_t k = b; k < r; ++k) line[k] = static_cast<uint8_t>(line[k] + line[k - b]);
    }
    return out;
  }

  // Each PNG row is a tag byte plus r data bytes.
  const uint64_t rows = input.size() / (r + 1);
  if (rows == 0) return {};
  std::vector<uint8_t> out(rows * r);
  std::vector<uint8_t> previous(r, 0);
  for (uint64_t row = 0; row < rows; ++row) {
    const uint8_t* src = input.data() + row * (r + 1);
    const uint8_t tag = src[0];
    ++src;
    uint8_t* line = out.data() + row * r;
    for (size_t k = 0; k < r; ++k) {
      const int left = k >= b ? line[k - b] : 0;
      const int up = previous[k];
      const int upper_left = k >= b ? previous[k - b] : 0;
      int predicted = 0;
      switch (tag) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        // Summed in int before halving, so 200 and 100 give 150, not a wrapped value.
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, upper_left); break;
        default: return {};
      }
      line[k] = static_cast<uint8_t>(src[k] + predicted);
    }
    std::memcpy(previous.data(), line, r);
  }
  return out;
}

}  // namespace PelExtract
