#pragma once

// JPEG (DCTDecode) data decoded with stb_image, its declared size checked before decoding.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace PelExtract {

struct PelDecodedJpeg {
  std::unique_ptr<uint8_t, decltype(&std::free)> pixels{nullptr, &std::free};
  int width = 0;
  int height = 0;
  int channels = 0;
};

// The size and channel count the JPEG header declares (1, 3, or 4 for CMYK and YCCK); false when
// the header cannot be read or the size is beyond the picture caps.
bool read_jpeg_size(std::string_view data, int& width, int& height, int& channels);

// Decoded pixels with their native channel count, top row first; false when the size is beyond
// the caps or decoding fails. Gray and YCbCr images come out as gray and RGB; four-component ones
// as CMYK samples, as stored (YCCK turned into CMYK), for the image's own /Decode to interpret.
bool decode_jpeg(std::string_view data, PelDecodedJpeg& out);

}  // namespace PelExtract
