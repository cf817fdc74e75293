/*
 * Encodes packed 8-bit pixels as a PNG file in memory using stb_image_write, and wraps PNG bytes
 * in a Base64 data URI. encode_png rejects bad sizes before calling the writer, and png_data_uri
 * passes the bytes through base64_encode.
 */
#include "extract/png_data_uri.h"

#include <cstdlib>
#include <memory>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "pdf/limits.h"

namespace PelExtract {

std::string base64_encode(const uint8_t* bytes, size_t length) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of 3 bytes becomes 4 characters, so 4 bytes reserve 8.
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A leftover byte or pair is padded with "=". For example, "M" becomes "TQ==" and "Ma" becomes
  // "TWE=".
  if (size_t rest = length - i; rest > 0) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string encode_png(const uint8_t* pixels, int width, int height, int channels) {
  if (!pixels || width < 1 || height < 1 || channels < 1 || channels > 4) return {};
  // Side and pixel-count limits are checked before the writer allocates, and the 64-bit product
  // avoids int overflow.
  if (width > kImageMaxSide || height > kImageMaxSide ||
      int64_t(width) * int64_t(height) > kImageMaxPixels)
    return {};
  int length = 0;
  std::unique_ptr<unsigned char, decltype(&std::free)> png(
      stbi_write_png_to_mem(pixels, width * channels, width, height, channels, &length), &std::free);
  if (!png || length <= 0) return {};
  return std::string(reinterpret_cast<const char*>(png.get()), size_t(length));
}

std::string png_data_uri(const std::string& png) {
  if (png.empty()) return {};
  return "data:image/png;base64," +
         base64_encode(reinterpret_cast<const uint8_t*>(png.data()), png.size());
}

}  // namespace PelExtract
