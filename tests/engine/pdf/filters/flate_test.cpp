#include "pdf/filters/flate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "pdf/limits.h"
#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;
using PelTest::to_bytes;
using PelTest::zlib_compress;

namespace {

// Writes DEFLATE bit fields, least significant bit first; Huffman codes most significant first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int used = 8;
  void bits(uint32_t value, int count) {
    for (int k = 0; k < count; ++k) put((value >> k) & 1);
  }
  void code(uint32_t value, int length) {
    for (int k = length - 1; k >= 0; --k) put((value >> k) & 1);
  }
  void put(uint32_t bit) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    bytes.back() |= static_cast<uint8_t>(bit << used++);
  }
};

// Fixed-code literal/length symbol.
void fixed_symbol(BitWriter& w, int symbol) {
  if (symbol < 144) w.code(0x30 + symbol, 8);
  else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.code(symbol - 256, 7);
  else w.code(0xC0 + symbol - 280, 8);
}

std::string as_string(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

std::string random_text(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out;
  const char* words[] = {"BT ", "/F1 ", "12 ", "Tf ", "(Hello) ", "Tj ", "ET\n", "0 0 1 rg "};
  while (out.size() < size) out += (rng() % 5 == 0) ? std::string(1, char(rng())) : words[rng() % 8];
  out.resize(size);
  return out;
}

}  // namespace

TEST(Flate, RoundTripsZlibOutputAtEveryLevel) {
  const std::string inputs[] = {"", "a", random_text(1000, 1), random_text(200000, 2),
                                std::string(70000, '\0')};
  for (const std::string& input : inputs) {
    for (const int level : {0, 1, 6, 9}) {
      const std::string packed = zlib_compress(input, level);
      const auto out = flate_decode(to_bytes(packed));
      if (input.empty()) {
        // Nothing decoded: the input comes back as it was.
        EXPECT_EQ(as_string(out), packed);
      } else {
        EXPECT_EQ(as_string(out), input) << "size " << input.size() << " level " << level;
      }
    }
  }
}

TEST(Flate, TrailerAndHeaderHandling) {
  const std::string text = random_text(5000, 3);
  const std::string packed = zlib_compress(text);
  const std::string body = packed.substr(0, packed.size() - 4);
  // Adler-32 missing, wrong, or followed by garbage: no effect.
  for (const std::string& variant : {body, body + "\x01\x02\x03\x04", packed + "garbage"}) {
    EXPECT_EQ(as_string(flate_decode(to_bytes(variant))), text);
  }
  // Raw DEFLATE without the zlib header decodes from its first byte.
  EXPECT_EQ(as_string(flate_decode(to_bytes(packed.substr(2)))), text);
  // A preset dictionary (FDICT) cannot be decoded: the input comes back.
  std::string fdict = packed;
  fdict[1] = static_cast<char>(0xBB);  // 0x78BB: FDICT set, still a multiple of 31
  ASSERT_EQ((0x78 * 256 + 0xBB) % 31, 0);
  EXPECT_EQ(as_string(flate_decode(to_bytes(fdict))), fdict);
  EXPECT_EQ(as_string(flate_decode(to_bytes("plain text, not deflate"))), "plain text, not deflate");
  EXPECT_TRUE(flate_decode({}).empty());
}

TEST(Flate, MalformedStreamsComeBackUnchanged) {
  std::vector<std::vector<uint8_t>> cases;
  {  // Non-final stored block, then the input ends.
    BitWriter w;
    w.bits(0, 1);
    w.bits(0, 2);
    w.used = 8;
    w.bits(3, 16);
    w.bits(0xFFFC, 16);
    for (char c : std::string("abc")) w.bits(static_cast<uint8_t>(c), 8);
    cases.push_back(w.bytes);
  }
  {  // Stored block whose NLEN does not match.
    BitWriter w;
    w.bits(1, 1);
    w.bits(0, 2);
    w.used = 8;
    w.bits(3, 16);
    w.bits(0x1234, 16);
    cases.push_back(w.bytes);
  }
  {  // A distance before the first byte: malformed, never retried with more room.
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixed_symbol(w, 257);
    w.code(0, 5);
    fixed_symbol(w, 256);
    cases.push_back(w.bytes);
  }
  {  // Dynamic block with HLIT 30 (more than 286 codes).
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(30, 5);
    w.bits(0, 5);
    w.bits(0, 4);
    cases.push_back(w.bytes);
  }
  {  // Dynamic block with HDIST 30.
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(30, 5);
    w.bits(0, 4);
    cases.push_back(w.bytes);
  }
  {  // Block type 3.
    BitWriter w;
    w.bits(1, 1);
    w.bits(3, 2);
    cases.push_back(w.bytes);
  }
  for (size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(flate_decode(cases[k]), cases[k]) << "case " << k;
  }
}

TEST(Flate, UnfinishedZlibDataGivesWhatItHolds) {
  const std::string text = random_text(20000, 5);
  // A sync flush ends the data with an empty stored block that is not the final one.
  std::string flushed(text.size() + 1024, '\0');
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(flushed.data());
  stream.avail_out = static_cast<uInt>(flushed.size());
  ASSERT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  flushed.resize(stream.total_out);
  deflateEnd(&stream);
  ASSERT_EQ(flushed.substr(flushed.size() - 4), std::string("\0\0\xff\xff", 4));
  EXPECT_EQ(as_string(flate_decode(to_bytes(flushed))), text);

  // A stream cut anywhere keeps the bytes inflated before the cut.
  const std::string packed = zlib_compress(text);
  for (const size_t cut : {packed.size() / 3, packed.size() / 2, packed.size() - 9}) {
    const std::string out = as_string(flate_decode(to_bytes(packed.substr(0, cut))));
    EXPECT_GT(out.size(), 0u) << cut;
    EXPECT_LT(out.size(), text.size()) << cut;
    EXPECT_EQ(out, text.substr(0, out.size())) << cut;
  }
  // A stored block cut short keeps its bytes too.
  const std::string stored = zlib_compress(text, 0);
  EXPECT_EQ(as_string(flate_decode(to_bytes(stored.substr(0, 1000)))), text.substr(0, 993));

  // The fixed-buffer decoder still reports such data as malformed.
  std::vector<uint8_t> out(text.size());
  uint32_t length = static_cast<uint32_t>(out.size());
  EXPECT_EQ(inflate_buffer(out.data(), &length, reinterpret_cast<const uint8_t*>(flushed.data()),
                           static_cast<uint32_t>(flushed.size())),
            kInflateMalformed);
}

TEST(Flate, StoredAndOverlappingCopies) {
  BitWriter w;
  // Empty stored block, then a fixed block: 'x', then length 258 at distance 1.
  w.bits(0, 1);
  w.bits(0, 2);
  w.used = 8;
  w.bits(0, 16);
  w.bits(0xFFFF, 16);
  w.bits(1, 1);
  w.bits(1, 2);
  fixed_symbol(w, 'x');
  fixed_symbol(w, 285);
  w.code(0, 5);
  fixed_symbol(w, 256);
  EXPECT_EQ(as_string(flate_decode(w.bytes)), std::string(259, 'x'));
}

TEST(Flate, HighlyCompressedStreamsDecodeWhole) {
  // 300,000 bytes from a few hundred bytes of input: decoded, not returned unchanged.
  const std::string big(300000, 'q');
  const std::string packed = zlib_compress(big, 9);
  ASSERT_LT(packed.size(), 1024u);
  EXPECT_EQ(as_string(flate_decode(to_bytes(packed))), big);
}

TEST(Flate, OutputBeyondTheCapIsRefused) {
  // Repeated 258-byte matches at distance 1 expand past kMaxDecodedStreamBytes.
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  fixed_symbol(w, 'z');
  for (size_t produced = 1; produced <= kMaxDecodedStreamBytes; produced += 258) {
    fixed_symbol(w, 285);
    w.code(0, 5);
  }
  fixed_symbol(w, 256);
  EXPECT_TRUE(inflate_with_growing_buffer(w.bytes, 0).empty());
  EXPECT_EQ(flate_decode(w.bytes).size(), w.bytes.size());
  // Content is read up to the cap, as other readers read it: the bytes before it are kept.
  bool cut = false;
  const std::vector<uint8_t> prefix = flate_decode(w.bytes, {1000, true, &cut});
  EXPECT_TRUE(cut);
  // Up to the last whole match that fits.
  EXPECT_LE(prefix.size(), 1000u);
  EXPECT_GT(prefix.size(), 1000u - 258);
  EXPECT_EQ(as_string(prefix), std::string(prefix.size(), 'z'));
  cut = false;
  EXPECT_EQ(flate_decode(to_bytes(zlib_compress("short", 9)), {1000, true, &cut}).size(), 5u);
  EXPECT_FALSE(cut);
}

TEST(Flate, InflateBufferStatuses) {
  const std::string text = random_text(3000, 4);
  const std::string packed = zlib_compress(text);
  std::vector<uint8_t> out(4000);
  uint32_t length = static_cast<uint32_t>(out.size());
  EXPECT_EQ(inflate_buffer(out.data(), &length, reinterpret_cast<const uint8_t*>(packed.data()),
                           static_cast<uint32_t>(packed.size())),
            kInflateOk);
  EXPECT_EQ(length, text.size());
  EXPECT_EQ(std::string(out.begin(), out.begin() + length), text);
  length = 100;
  EXPECT_EQ(inflate_buffer(out.data(), &length, reinterpret_cast<const uint8_t*>(packed.data()),
                           static_cast<uint32_t>(packed.size())),
            kInflateOutputFull);
  EXPECT_EQ(inflate_buffer(nullptr, &length, out.data(), 1), kInflateNullArgument);
  EXPECT_EQ(inflate_buffer(out.data(), nullptr, out.data(), 1), kInflateNullArgument);
  EXPECT_EQ(inflate_buffer(out.data(), &length, nullptr, 1), kInflateNullArgument);
}

TEST(Flate, FixedTablesMatchTheStandardCodes) {
  HuffmanTable literal_length;
  HuffmanTable distance;
  ASSERT_TRUE(build_fixed_tables(literal_length, distance));
  EXPECT_EQ(literal_length.counts[7], 24);
  EXPECT_EQ(literal_length.counts[8], 152);
  EXPECT_EQ(literal_length.counts[9], 112);
  EXPECT_EQ(distance.counts[5], 32);
  const uint8_t too_long[2] = {16, 1};
  EXPECT_FALSE(build_huffman_table(literal_length, too_long, 2));
}
