#pragma once

// PNG files in memory and their Base64 data URIs.

#include <cstddef>
#include <cstdint>
#include <string>

namespace PelExtract {

// RFC 4648 Base64 with "=" padding and no line breaks.
std::string base64_encode(const uint8_t* bytes, size_t length);

// A PNG file of packed 8-bit pixels (1 to 4 channels, top row first); empty on failure.
std::string encode_png(const uint8_t* pixels, int width, int height, int channels);

// "data:image/png;base64," and the Base64 of the PNG; empty for an empty PNG.
std::string png_data_uri(const std::string& png);

}  // namespace PelExtract
