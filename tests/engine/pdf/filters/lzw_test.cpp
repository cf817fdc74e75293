#include "pdf/filters/lzw.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace PelExtract;

namespace {

// A straightforward LZW encoder (MSB first) used to check the decoder on larger inputs.
std::vector<uint8_t> lzw_encode(const std::string& input, int early_change) {
  std::vector<uint8_t> out;
  uint64_t buffer = 0;
  int count = 0;
  int width = 9;
  const auto emit = [&](int code) {
    buffer = (buffer << width) | static_cast<uint64_t>(code);
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(buffer >> (count - 8)));
      count -= 8;
    }
  };
  std::map<std::string, int> table;
  for (int k = 0; k < 256; ++k) table[std::string(1, static_cast<char>(k))] = k;
  emit(256);
  int next = 258;
  std::string w;
  for (const char c : input) {
    const std::string wc = w + c;
    if (table.count(wc)) {
      w = wc;
      continue;
    }
    emit(table[w]);
    // The decoder adds each entry one code later, so the width grows one code later here.
    if (next < 4096) {
      table[wc] = next++;
      if (width < 12 && next == (1 << width) - early_change + 1) ++width;
    }
    w = std::string(1, c);
  }
  if (!w.empty()) emit(table[w]);
  if (width < 12 && next == (1 << width) - early_change) ++width;
  emit(257);
  if (count > 0) out.push_back(static_cast<uint8_t>(buffer << (8 - count)));
  return out;
}

std::string as_string(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST(Lzw, KnownCodeSequence) {
  const std::vector<uint8_t> input = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  EXPECT_EQ(decode_lzw(input, 1), (std::vector<uint8_t>{0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x41, 0x2D,
                                                        0x2D, 0x2D, 0x42}));
  // Without the end-of-data code the decoded part is returned.
  const std::vector<uint8_t> cut(input.begin(), input.end() - 2);
  EXPECT_FALSE(decode_lzw(cut, 1).empty());
  // A first code of 258 has no string.
  EXPECT_TRUE(decode_lzw(std::vector<uint8_t>{0x81, 0x00}, 1).empty());
}

TEST(Lzw, RoundTripsThroughWidthChangesAndAFullTable) {
  std::mt19937 rng(7);
  std::string text;
  for (int k = 0; k < 60000; ++k) text += static_cast<char>('a' + rng() % (k % 1000 < 500 ? 3 : 26));
  for (const int early : {0, 1}) {
    EXPECT_EQ(as_string(decode_lzw(lzw_encode(text, early), early)), text) << early;
  }
}
