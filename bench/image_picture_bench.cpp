// Image pictures (raw samples to a PNG data URI) and colour conversion per operator.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "extract/color_conversion.h"
#include "extract/image_block.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<uint8_t> photo_like(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  uint8_t value = 128;
  for (uint8_t& byte : out) byte = value = uint8_t(value + int(rng() % 9) - 4);
  return out;
}

void picture(const char* label, int width, int height, int channels) {
  PelExtract::PelImageXObject image;
  image.width = width;
  image.height = height;
  image.data = std::make_shared<const std::vector<uint8_t>>(
      photo_like(size_t(width) * size_t(height) * size_t(channels), 7));
  const int reps = 5;
  size_t length = 0;
  auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < reps; ++k) length = PelExtract::image_data_uri(image).size();
  const double each = seconds_since(start) / reps;
  std::printf("%-28s %5dx%-5d %8.2f ms  %6.1f MB/s in  %zu URI bytes\n", label, width, height,
              each * 1e3, double(image.data->size()) / each / 1e6, length);
}

void conversions() {
  PelExtract::PelColorSpaceDef lab = PelExtract::make_color_space_def(PelExtract::ColorSpaceKind::Lab, 3);
  const int reps = 1000000;
  int32_t color = 0;
  uint64_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < reps; ++k) {
    float t = float(k % 1000) / 1000.0f;
    PelExtract::set_color_from_components(lab, {100.0f * t, 20.0f, -30.0f}, color);
    sink += uint32_t(color);
  }
  const double each = seconds_since(start) / reps;
  std::printf("%-28s %8.1f ns per operator (checksum %llu)\n", "Lab colour operator", each * 1e9,
              static_cast<unsigned long long>(sink));
}

}  // namespace

int main() {
  picture("RGB photo to PNG URI", 1000, 1000, 3);
  picture("gray scan to PNG URI", 2480, 3508, 1);
  picture("CMYK to PNG URI", 800, 800, 4);
  conversions();
  return 0;
}
