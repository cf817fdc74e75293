#pragma once

// Test-side codecs: PNG files read back and JPEG files made at test time.

#include <cstdint>
#include <string>
#include <vector>

namespace PelExtract::Testing {

struct DecodedPng {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  int channels = 0;
};

// Decodes a PNG file (or a "data:image/png;base64," URI) with its own channel count.
bool decode_png(const std::string& png_or_uri, DecodedPng& out);

// A baseline JPEG of packed 8-bit gray or RGB pixels.
std::string make_jpeg(const std::vector<uint8_t>& pixels, int width, int height, int channels);

}  // namespace PelExtract::Testing
