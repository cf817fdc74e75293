// Image pictures (raw samples to a PNG data URI) and colour conversion per operator. The peers:
// zlib compressing the same samples at its default level (the work a PNG encoder cannot skip),
// and the DeviceRGB colour operator for the Lab one.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_peers.h"
#include "extract/color_conversion.h"
#include "extract/image_block.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same random walk as a greyscale scan, with steps of -4 to +4 (rng() % 9 - 4) and a fixed
// seed. For several channels, one walk runs through the interleaved bytes.
std::vector<uint8_t> photo_like(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  uint8_t value = 128;
  for (uint8_t& byte : out) byte = value = uint8_t(value + int(rng() % 9) - 4);
  return out;
}

// Averages 5 calls of image_data_uri against 5 zlib compressions of the same samples at the
// default level. MB/s counts input sample bytes, and `length` is the size of the last URI.
// `channels` only sets how many sample bytes are generated: 1000x1000x3 gives 3,000,000.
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
  const std::vector<uint8_t>& samples = *image.data;
  // compressBound gives the largest output compress2 can need, so compression never runs out of
  // room.
  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(samples.size())));
  start = std::chrono::steady_clock::now();
  for (int k = 0; k < reps; ++k) {
    // compress2 overwrites packed_size with the length it produced, so it is reset to the capacity
    // before each round.
    uLongf packed_size = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packed_size, samples.data(), static_cast<uLong>(samples.size()),
              Z_DEFAULT_COMPRESSION);
  }
  const double zlib = seconds_since(start) / reps;
  std::printf("%-28s %5dx%-5d %8.2f ms  %6.1f MB/s in  %-12s  %zu URI bytes\n", label, width,
              height, each * 1e3, double(samples.size()) / each / 1e6,
              PelBench::ratio_to(each, zlib, "zlib").c_str(), length);
}

// Makes one million calls of set_color_from_components on a three-component space. The first
// component sweeps 0 to 99.9 in 1000 steps (k % 1000 / 1000 * 100), and the others stay at 20 and
// -30. Each result is added to `sink`, so the conversion's output is used.
double nanoseconds_per_operator(PelExtract::ColorSpaceKind kind, uint64_t& sink) {
  const PelExtract::PelColorSpaceDef space = PelExtract::make_color_space_def(kind, 3);
  const int reps = 1000000;
  int32_t color = 0;
  auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < reps; ++k) {
    float t = float(k % 1000) / 1000.0f;
    PelExtract::set_color_from_components(space, {100.0f * t, 20.0f, -30.0f}, color);
    sink += uint32_t(color);
  }
  return seconds_since(start) / reps * 1e9;
}

void conversions() {
  uint64_t sink = 0;
  const double rgb = nanoseconds_per_operator(PelExtract::ColorSpaceKind::RGB, sink);
  // The RGB figure is the peer. Both runs add into one `sink`, and the sum is printed as a
  // checksum.
  const double lab = nanoseconds_per_operator(PelExtract::ColorSpaceKind::Lab, sink);
  std::printf("%-28s %8.1f ns per operator, %s (checksum %llu)\n", "Lab colour operator", lab,
              PelBench::ratio_to(lab, rgb, "DeviceRGB").c_str(),
              static_cast<unsigned long long>(sink));
}

}  // namespace

int main() {
  picture("RGB photo to PNG URI", 1000, 1000, 3);
  // 2480 x 3508 x 1 is 8,699,840 sample bytes.
  picture("gray scan to PNG URI", 2480, 3508, 1);
  picture("CMYK to PNG URI", 800, 800, 4);
  conversions();
  return 0;
}
