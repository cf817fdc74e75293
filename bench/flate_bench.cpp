// The engine's inflater against zlib's uncompress on the same data.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pdf/filters/flate.h"

namespace {

// Builds text that looks like a page content stream by picking among the eight operator fragments
// with a Mersenne Twister seeded by `seed`, so every run compresses the same bytes. About one
// fragment in four (rng() % 4 == 0) is followed by a number below 100000. The loop overshoots
// `size`, and resize trims the result to exactly `size` bytes.
std::string content_like(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  const char* ops[] = {"BT ", "/F1 12 Tf ", "72 720 Td ", "(The quick brown fox) Tj ", "ET\n",
                       "0.2 0.4 0.8 rg ", "72 600 200 50 re f\n", "[(Kern)-120(ing)] TJ "};
  std::string out;
  while (out.size() < size) {
    out += ops[rng() % 8];
    if (rng() % 4 == 0) out += std::to_string(rng() % 100000) + " ";
  }
  out.resize(size);
  return out;
}

// Each byte is the previous one plus a step of -3 to +3 (rng() % 7 - 3), wrapping at 256 through
// the uint8_t cast. The result is a smooth random walk, unlike the repeated words of content_like.
std::string image_like(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(size, '\0');
  uint8_t value = 128;
  for (size_t k = 0; k < size; ++k) {
    value = static_cast<uint8_t>(value + static_cast<int>(rng() % 7) - 3);
    out[k] = static_cast<char>(value);
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Compresses `plain` once at level 6, then averages 20 decodes by zlib's uncompress and 20 by
// flate_decode. The printed ratio is engine time over zlib time, so a figure below 1 means the
// engine is faster.
void run(const char* label, const std::string& plain) {
  uLongf packed_size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(plain.data()),
            static_cast<uLong>(plain.size()), 6);
  // Trims `packed` to the real compressed size, so flate_decode receives only the stream.
  packed.resize(packed_size);
  const int reps = 20;

  // uncompress writes into a buffer it is given, so the buffer is sized to the known plain length
  // in advance.
  std::vector<uint8_t> out(plain.size());
  auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < reps; ++k) {
    uLongf length = static_cast<uLongf>(out.size());
    uncompress(out.data(), &length, packed.data(), packed_size);
  }
  const double zlib_time = seconds_since(start) / reps;

  size_t produced = 0;
  start = std::chrono::steady_clock::now();
  // Only the last decode's size is kept; it is checked against plain.size() to flag a wrong output
  // length.
  for (int k = 0; k < reps; ++k) produced = PelExtract::flate_decode(packed).size();
  const double own_time = seconds_since(start) / reps;

  const double mb = plain.size() / 1e6;
  std::printf("%-14s %6.1f MB -> %6.1f MB  zlib %7.1f MB/s  engine %7.1f MB/s  ratio %.2fx%s\n",
              label, mb, packed_size / 1e6, mb / zlib_time, mb / own_time, own_time / zlib_time,
              produced == plain.size() ? "" : "  (SIZE MISMATCH)");
}

}  // namespace

int main() {
  // 32 << 20 is 33,554,432 bytes, which prints as 33.6 MB because MB here is 1e6 bytes.
  run("content", content_like(32 << 20, 1));
  run("image", image_like(32 << 20, 2));
  run("zeros", std::string(64 << 20, '\0'));
  return 0;
}
