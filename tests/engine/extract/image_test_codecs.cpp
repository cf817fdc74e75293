/*
 * Test-only codecs built on stb_image and stb_image_write, compiled here with static linkage, PNG
 * reading only and no stdio. decode_png unwraps a base64 PNG data URI when one is given and reads
 * the pixels back. make_jpeg encodes packed samples into an in-memory JPEG through a callback that
 * appends to a string.
 */
#include "tests/engine/extract/image_test_codecs.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace PelExtract::Testing {
namespace {

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Packs 6 bits per character and emits a byte whenever 8 are pending, stopping at the first
// character outside the alphabet, such as '='. For "QQ==", 16 and 16 make 12 bits, the byte 0x41
// is written and the leftover 4 bits are dropped.
std::string base64_decode(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = base64_value(c);
    if (v < 0) break;
    bits = (bits << 6) | uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char((bits >> count) & 0xFF);
    }
  }
  return out;
}

// stb write callback: context is the std::string passed by make_jpeg, and each chunk is appended
// in order.
void append_bytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

}  // namespace

bool decode_png(const std::string& png_or_uri, DecodedPng& out) {
  static constexpr std::string_view kPrefix = "data:image/png;base64,";
  std::string png = png_or_uri.starts_with(kPrefix)
                        ? base64_decode(std::string_view(png_or_uri).substr(kPrefix.size()))
                        : png_or_uri;
  int w = 0, h = 0, n = 0;
  // Requesting 0 channels keeps the file's own count in n. The unique_ptr passes the buffer to
  // stbi_image_free on every return path.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h,
                            &n, 0),
      &stbi_image_free);
  if (!pixels) return false;
  out.width = w;
  out.height = h;
  out.channels = n;
  out.pixels.assign(pixels.get(), pixels.get() + size_t(w) * size_t(h) * size_t(n));
  return true;
}

std::string make_jpeg(const std::vector<uint8_t>& pixels, int width, int height, int channels) {
  std::string out;
  stbi_write_jpg_to_func(append_bytes, &out, width, height, channels, pixels.data(), 100);
  return out;
}

}  // namespace PelExtract::Testing
