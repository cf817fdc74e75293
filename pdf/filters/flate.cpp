/*
 * Inflates DEFLATE data, raw or behind a zlib header, into a buffer bounded by a byte limit.
 * inflate_core reads block after block: stored blocks are copied, and fixed and dynamic Huffman
 * blocks are decoded through HuffmanTable. Decoding looks up the low bits in a fast table and
 * walks the canonical code for longer ones, drawing bits from InflateState's 64-bit buffer. Output
 * grows in an OutputBuffer with slack past the produced bytes for word-sized match copies.
 * inflate_buffer fills a caller's fixed buffer. inflate_with_growing_buffer guesses a first size
 * and may keep a prefix at the limit, and flate_decode tries with and without the header before
 * handing the input back.
 */
#include "pdf/filters/flate.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "pdf/limits.h"

namespace PelExtract {

namespace {

// Base match lengths for length symbols 257 to 285, with kLengthExtra giving the extra bits read
// after each. For example, symbol 265 is base 11 plus one bit, so 11 or 12.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Base distances for distance symbols 0 to 29, with kDistanceExtra giving the extra bits after
// each.
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385,
                                        24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the 19 code-length codes.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Room kept past the produced bytes so that match copies may write whole 8-byte words.
constexpr size_t kCopySlack = 8;

bool has_zlib_header(const uint8_t* input, size_t length) {
  // The method must be 8 in the low four bits, and the first two bytes read big-endian must be a
  // multiple of 31. For example, 0x78 0x9C gives 30876 = 31 × 996.
  if (length < 2 || (input[0] & 0x0F) != 8) return false;
  return ((static_cast<unsigned>(input[0]) << 8) | input[1]) % 31 == 0;
}

// Output storage that grows without zero-filling (realloc can often extend in place).
struct OutputBuffer {
  uint8_t* bytes = nullptr;
  size_t capacity = 0;
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer() { std::free(bytes); }
  bool grow_to(size_t size) {
    // realloc keeps the old block on failure, so `bytes` stays valid and is still freed by the
    // destructor.
    void* grown = std::realloc(bytes, size);
    if (grown == nullptr) return false;
    bytes = static_cast<uint8_t*>(grown);
    capacity = size;
    return true;
  }
};

// Decoder state for one stream: a 64-bit bit buffer over the input and a growing output.
struct InflateState {
  const uint8_t* input = nullptr;
  size_t input_length = 0;
  size_t input_position = 0;
  // Bits are taken from the low end and bit_count says how many are valid. Bits above them may
  // already hold later input bits, because refill loads whole words.
  uint64_t bit_buffer = 0;
  int bit_count = 0;

  OutputBuffer* output = nullptr;
  size_t produced = 0;
  size_t output_limit = 0;

  void refill() {
    // Eight bytes are ORed in above the valid bits, but only the whole bytes that fit are counted,
    // so bit_count ends between 56 and 63 with its low three bits kept. For example, bit_count 10
    // advances 6 bytes and becomes 58; the seventh byte's bits already present are ORed again,
    // unchanged, next time.
    if (input_length - input_position >= 8) {
      uint64_t word;
      std::memcpy(&word, input + input_position, 8);
      // DEFLATE fills bits from the lowest bit of each byte, so the word must be read
      // little-endian.
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      bit_buffer |= word << bit_count;
      input_position += static_cast<size_t>((63 - bit_count) >> 3);
      bit_count |= 56;
      return;
    }
    // Near the end of the input, bytes are added one at a time while they still fit.
    while (bit_count <= 56 && input_position < input_length) {
      bit_buffer |= static_cast<uint64_t>(input[input_position++]) << bit_count;
      bit_count += 8;
    }
  }

  bool ensure_bits(int n) {
    if (bit_count < n) refill();
    return bit_count >= n;
  }

  uint32_t take_bits(int n) {
    // Callers call ensure_bits first, so n is never more than bit_count.
    const auto value = static_cast<uint32_t>(bit_buffer & ((uint64_t{1} << n) - 1));
    bit_buffer >>= n;
    bit_count -= n;
    return value;
  }

  // Room for `count` more bytes (plus the copy slack); false when the limit forbids it.
  bool reserve(size_t count) {
    const size_t needed = produced + count;
    // The slack is part of the check, so a match copy writing up to 7 bytes past its length stays
    // inside the buffer.
    if (needed + kCopySlack <= output->capacity) return true;
    if (needed > output_limit) return false;
    // Doubling keeps the number of reallocations low. The cap of the limit plus slack still covers
    // `needed`, which is at most the limit here.
    size_t grown = std::max(output->capacity * 2, needed + kCopySlack);
    grown = std::min(grown, output_limit + kCopySlack);
    return output->grow_to(grown);
  }
};

// Code by code from the counts: used for codes longer than the fast table covers.
int decode_slow(InflateState& s, const HuffmanTable& table) {
  // Codes arrive most significant bit first, one input bit at a time. For each length, codes are
  // consecutive from `first`, and `index` counts the symbols of shorter lengths, matching the
  // order build_huffman_table lays symbols out in.
  int code = 0;
  int first = 0;
  int index = 0;
  for (int length = 1; length <= 15; ++length) {
    // Returns -1 when not enough bits remain to finish a code.
    if (length > s.bit_count) return -1;
    code |= static_cast<int>((s.bit_buffer >> (length - 1)) & 1);
    const int count = table.counts[length];
    if (code - first < count) {
      s.take_bits(length);
      return table.symbols[index + code - first];
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return -1;
}

// A symbol, or -1 when no code matches or the input has ended.
inline int decode_symbol(InflateState& s, const HuffmanTable& table) {
  if (s.bit_count < 15) s.refill();
  // Each entry holds the symbol above four bits of code length. A zero length means the code is
  // longer than the table or no code matches these bits, and the slow walk decides.
  const uint16_t entry = table.fast[s.bit_buffer & ((1u << kHuffmanFastBits) - 1)];
  const int length = entry & 15;
  // A hit is taken only when all its bits were really read; near the end of the input the rest
  // falls to decode_slow, which returns -1.
  if (length != 0 && length <= s.bit_count) {
    s.bit_buffer >>= length;
    s.bit_count -= length;
    return entry >> 4;
  }
  return decode_slow(s, table);
}

bool read_dynamic_tables(InflateState& s, HuffmanTable& literal_length, HuffmanTable& distance) {
  // The three counts take 5, 5 and 4 bits, 14 in all.
  if (!s.ensure_bits(14)) return false;
  const int literal_count = static_cast<int>(s.take_bits(5)) + 257;
  const int distance_count = static_cast<int>(s.take_bits(5)) + 1;
  const int code_length_count = static_cast<int>(s.take_bits(4)) + 4;
  // 286 literal/length codes and 30 distance codes are the most the lengths array below holds.
  if (literal_count > 286 || distance_count > 30) return false;
  uint8_t code_length_lengths[19] = {};
  for (int k = 0; k < code_length_count; ++k) {
    if (!s.ensure_bits(3)) return false;
    // Lengths the block does not list stay zero.
    code_length_lengths[kCodeLengthOrder[k]] = static_cast<uint8_t>(s.take_bits(3));
  }
  HuffmanTable code_lengths;
  if (!build_huffman_table(code_lengths, code_length_lengths, 19)) return false;

  uint8_t lengths[286 + 30] = {};
  const int total = literal_count + distance_count;
  int k = 0;
  // Literal/length and distance lengths are read as one sequence, so a repeat may run from one
  // into the other but never past the total.
  while (k < total) {
    const int symbol = decode_symbol(s, code_lengths);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[k++] = static_cast<uint8_t>(symbol);
      continue;
    }
    int repeat = 0;
    uint8_t value = 0;
    if (symbol == 16) {
      // Symbol 16 repeats the previous length 3 to 6 times, so it needs a length before it.
      // Symbols 17 and 18 repeat zero 3 to 10 and 11 to 138 times.
      if (k == 0 || !s.ensure_bits(2)) return false;
      value = lengths[k - 1];
      repeat = 3 + static_cast<int>(s.take_bits(2));
    } else if (symbol == 17) {
      if (!s.ensure_bits(3)) return false;
      repeat = 3 + static_cast<int>(s.take_bits(3));
    } else {
      if (!s.ensure_bits(7)) return false;
      repeat = 11 + static_cast<int>(s.take_bits(7));
    }
    if (k + repeat > total) return false;
    std::memset(lengths + k, value, static_cast<size_t>(repeat));
    k += repeat;
  }
  return build_huffman_table(literal_length, lengths, literal_count) &&
         build_huffman_table(distance, lengths + literal_count, distance_count);
}

struct FixedTables {
  HuffmanTable literal_length;
  HuffmanTable distance;
  FixedTables() { build_fixed_tables(literal_length, distance); }
};

// The fixed tables are built once, on first use; initialisation of a function-local static is
// thread-safe in C++.
const FixedTables& fixed_tables() {
  static const FixedTables tables;
  return tables;
}

int inflate_block(InflateState& s, const HuffmanTable& literal_length,
                  const HuffmanTable& distance) {
  OutputBuffer& out = *s.output;
  while (true) {
    // Symbols below 256 are literals, 256 ends the block, and 257 to 285 start a match.
    const int symbol = decode_symbol(s, literal_length);
    if (symbol < 0) return kInflateMalformed;
    if (symbol < 256) {
      if (!s.reserve(1)) return kInflateOutputFull;
      out.bytes[s.produced++] = static_cast<uint8_t>(symbol);
      continue;
    }
    if (symbol == 256) return kInflateOk;
    const int length_index = symbol - 257;
    // The fixed table also gives codes 286 and 287, which have no length.
    if (length_index >= 29) return kInflateMalformed;
    if (!s.ensure_bits(kLengthExtra[length_index])) return kInflateMalformed;
    const size_t length = kLengthBase[length_index] + s.take_bits(kLengthExtra[length_index]);
    const int distance_symbol = decode_symbol(s, distance);
    // Distance codes 30 and 31 of the fixed table likewise have no distance.
    if (distance_symbol < 0 || distance_symbol >= 30) return kInflateMalformed;
    if (!s.ensure_bits(kDistanceExtra[distance_symbol])) return kInflateMalformed;
    const size_t dist =
        kDistanceBase[distance_symbol] + s.take_bits(kDistanceExtra[distance_symbol]);
    // A distance before the first byte is malformed data, not a full buffer.
    if (dist > s.produced) return kInflateMalformed;
    if (!s.reserve(length)) return kInflateOutputFull;
    uint8_t* dst = out.bytes + s.produced;
    const uint8_t* src = dst - dist;
    // With a distance of 8 or more, each 8-byte read lies wholly in bytes already written, so
    // whole-word copies stay correct as source and destination overlap. The last word may write up
    // to 7 bytes past the match, into the reserved slack.
    if (dist >= 8) {
      for (size_t i = 0; i < length; i += 8) std::memcpy(dst + i, src + i, 8);
    } else if (dist == 1) {
      // A distance of 1 repeats a single byte.
      std::memset(dst, *src, length);
    } else {
      // Distances 2 to 7 copy byte by byte, so the repeating pattern is read back as it is
      // written.
      for (size_t i = 0; i < length; ++i) dst[i] = src[i];
    }
    s.produced += length;
  }
}

int inflate_stored(InflateState& s) {
  // Stored blocks start at the next byte boundary. Input bytes enter the buffer whole, so
  // bit_count & 7 is what is left of the current byte.
  s.take_bits(s.bit_count & 7);
  if (!s.ensure_bits(32)) return kInflateMalformed;
  const uint32_t length = s.take_bits(16);
  const uint32_t complement = s.take_bits(16);
  // LEN must be the ones' complement of NLEN.
  if ((length ^ 0xFFFFu) != complement) return kInflateMalformed;
  if (!s.reserve(length)) return kInflateOutputFull;
  uint8_t* dst = s.output->bytes + s.produced;
  // Bytes already in the bit buffer are taken from it first, before the input is read directly.
  uint32_t copied = 0;
  while (copied < length && s.bit_count >= 8) dst[copied++] = static_cast<uint8_t>(s.take_bits(8));
  if (copied == length) {
    s.produced += length;
    return kInflateOk;
  }
  // The bit buffer may hold look-ahead bits of the bytes copied below.
  s.bit_buffer = 0;
  s.bit_count = 0;
  const size_t rest = length - copied;
  // The remainder comes straight from the input, as much of it as there is.
  const size_t available = std::min(rest, s.input_length - s.input_position);
  std::memcpy(dst + copied, s.input + s.input_position, available);
  s.input_position += available;
  s.produced += copied + available;
  // A block cut short by the end of the input keeps the bytes it holds.
  return available == rest ? kInflateOk : kInflateInputEnded;
}

// Decodes into a buffer that starts at `first_capacity` bytes and grows up to `limit`; `result`
// receives the bytes on success, and the bytes up to the limit when it is reached with
// `keep_when_full`.
int inflate_core(const uint8_t* input, size_t input_length, size_t first_capacity, size_t limit,
                 std::vector<uint8_t>& result, bool keep_when_full = false) {
  OutputBuffer output;
  // The first buffer is never larger than the limit plus slack; a failed allocation is reported as
  // a full output.
  if (!output.grow_to(std::min(first_capacity, limit) + kCopySlack)) return kInflateOutputFull;
  InflateState s;
  s.input = input;
  s.input_length = input_length;
  s.output = &output;
  s.output_limit = limit;
  if (has_zlib_header(input, input_length)) {
    // Only the two header bytes are skipped; bytes after the final block, such as the zlib
    // checksum, are not read.
    if (input[1] & 0x20) return kInflateMalformed;  // preset dictionary
    s.input_position = 2;
  }
  HuffmanTable literal_length;
  HuffmanTable distance;
  // Data that stops without a final block (a sync flush, or a truncated stream) ends with what
  // it held; a code left unfinished there is the cut, not a fault.
  const auto ended = [&](int status) {
    if (status == kInflateMalformed && s.input_position >= s.input_length) {
      status = kInflateInputEnded;
    }
    // The bytes are kept for an input that ended, and for a full output only when asked.
    if (status == kInflateInputEnded || (status == kInflateOutputFull && keep_when_full))
      result.assign(output.bytes, output.bytes + std::min(s.produced, limit));
    return status;
  };
  while (true) {
    // Running out of bits between blocks is an input end, not malformed data.
    if (!s.ensure_bits(3)) return ended(kInflateInputEnded);
    const uint32_t final_block = s.take_bits(1);
    const uint32_t type = s.take_bits(2);
    // Block type 3 matches no branch and stays malformed.
    int status = kInflateMalformed;
    if (type == 0) {
      status = inflate_stored(s);
    } else if (type == 1) {
      const FixedTables& fixed = fixed_tables();
      status = inflate_block(s, fixed.literal_length, fixed.distance);
    } else if (type == 2) {
      // literal_length and distance are rebuilt for each dynamic block.
      if (!read_dynamic_tables(s, literal_length, distance)) return ended(kInflateMalformed);
      status = inflate_block(s, literal_length, distance);
    }
    if (status != kInflateOk) return ended(status);
    if (final_block) {
      // Only a final block that completes yields kInflateOk.
      result.assign(output.bytes, output.bytes + s.produced);
      return kInflateOk;
    }
  }
}

}  // namespace

bool build_huffman_table(HuffmanTable& table, const uint8_t* lengths, int symbol_count) {
  // Counts per length give each length's first canonical code. Symbols are laid out in `symbols`
  // by length and then by symbol number, the order decode_slow walks.
  std::memset(table.counts, 0, sizeof table.counts);
  std::memset(table.fast, 0, sizeof table.fast);
  for (int k = 0; k < symbol_count; ++k) {
    // A length above 15 rejects the table; counts[0] holds unused symbols, which take no code.
    if (lengths[k] > 15) return false;
    ++table.counts[lengths[k]];
  }
  uint16_t offsets[16] = {};
  // offsets[L] is where symbols of length L begin: offsets[1] is 0, and each later offset adds the
  // count of the length before.
  for (int length = 1; length < 15; ++length) {
    offsets[length + 1] = static_cast<uint16_t>(offsets[length] + table.counts[length]);
  }
  uint32_t next_code[16] = {};
  uint32_t code = 0;
  for (int length = 1; length <= 15; ++length) {
    // The first code of a length is the previous length's first code plus its count, doubled; the
    // factor leaves out length-zero symbols. For example, lengths {2,1,3,3} give first codes 0, 2
    // and 6, so the symbols get 10, 0, 110 and 111.
    code = (code + table.counts[length - 1] * (length > 1 ? 1u : 0u)) << 1;
    next_code[length] = code;
  }
  for (int k = 0; k < symbol_count; ++k) {
    const int length = lengths[k];
    if (length == 0) continue;
    table.symbols[offsets[length]++] = static_cast<uint16_t>(k);
    const uint32_t assigned = next_code[length]++;
    // Codes longer than the fast table, or that do not fit in their length, get no fast entry and
    // are left to decode_slow.
    if (length > kHuffmanFastBits || assigned >= (1u << length)) continue;
    uint32_t reversed = 0;
    // The code is bit-reversed because DEFLATE sends Huffman codes most significant bit first in a
    // stream read from the low bit.
    for (int bit = 0; bit < length; ++bit) reversed |= ((assigned >> bit) & 1u) << (length - 1 - bit);
    const auto entry = static_cast<uint16_t>((k << 4) | length);
    // Every slot whose low `length` bits match the reversed code gets the entry, whatever its
    // higher bits.
    for (uint32_t slot = reversed; slot < (1u << kHuffmanFastBits); slot += 1u << length) {
      table.fast[slot] = entry;
    }
  }
  return true;
}

bool build_fixed_tables(HuffmanTable& literal_length, HuffmanTable& distance) {
  uint8_t lengths[288];
  // In the fixed code, literals 0–143 take 8 bits, 144–255 take 9, 256–279 take 7 and 280–287 take
  // 8. All 32 distance codes take 5 bits.
  std::fill(lengths, lengths + 144, 8);
  std::fill(lengths + 144, lengths + 256, 9);
  std::fill(lengths + 256, lengths + 280, 7);
  std::fill(lengths + 280, lengths + 288, 8);
  build_huffman_table(literal_length, lengths, 288);
  std::fill(lengths, lengths + 32, 5);
  build_huffman_table(distance, lengths, 32);
  return true;
}

int inflate_buffer(uint8_t* output, uint32_t* output_length, const uint8_t* input,
                   uint32_t input_length) {
  // On entry *output_length is both the buffer's capacity and the limit; on success it becomes the
  // count written.
  if (output == nullptr || output_length == nullptr || input == nullptr) {
    return kInflateNullArgument;
  }
  std::vector<uint8_t> decoded;
  const int status = inflate_core(input, input_length, *output_length, *output_length, decoded);
  // A truncated stream is malformed for this caller: only a complete final block succeeds.
  if (status == kInflateInputEnded) return kInflateMalformed;
  if (status != kInflateOk) return status;
  // decoded never exceeds the limit, which is the buffer's capacity, so the copy fits.
  std::memcpy(output, decoded.data(), decoded.size());
  *output_length = static_cast<uint32_t>(decoded.size());
  return kInflateOk;
}

std::vector<uint8_t> inflate_with_growing_buffer(std::span<const uint8_t> input,
                                                 uint64_t start_offset, bool keep_unfinished,
                                                 const PelInflateLimit& limit) {
  std::vector<uint8_t> output;
  if (start_offset >= input.size()) return output;
  // The first size is four times the input, at least 1024, or the whole limit when the input is a
  // quarter of it or more. For example, 10,000 input bytes under a larger limit start at 40,000.
  const size_t first_guess =
      std::max<size_t>(1024, input.size() < limit.max_bytes / 4 ? input.size() * 4 : limit.max_bytes);
  const int status = inflate_core(input.data() + start_offset, input.size() - start_offset,
                                  first_guess, limit.max_bytes, output, limit.keep_prefix);
  // When the limit cuts the data, what was made comes back, with *limit.cut set when the caller
  // gave it. An empty prefix counts as failure.
  if (status == kInflateOutputFull && limit.keep_prefix && !output.empty()) {
    if (limit.cut != nullptr) *limit.cut = true;
    return output;
  }
  // Data that ran out is kept only with keep_unfinished; any other status gives nothing.
  if (status == kInflateOk || (status == kInflateInputEnded && keep_unfinished)) return output;
  return {};
}

std::vector<uint8_t> flate_decode(std::span<const uint8_t> input, const PelInflateLimit& limit) {
  if (input.empty()) return {};
  // Behind a zlib header the data is compressed for sure, so data without its final block (a
  // sync flush, a truncated stream) gives what it holds. Without one, bytes that merely run out
  // may be no DEFLATE data at all and come back unchanged.
  if (has_zlib_header(input.data(), input.size()) && (input[1] & 0x20) == 0) {
    std::vector<uint8_t> out = inflate_with_growing_buffer(input, 2, true, limit);
    if (!out.empty()) return out;
  }
  // An empty result from either attempt counts as failure. Data that inflates to nothing therefore
  // falls through to the raw attempt and may come back unchanged.
  std::vector<uint8_t> out = inflate_with_growing_buffer(input, 0, false, limit);
  if (!out.empty()) return out;
  return {input.begin(), input.end()};
}

}  // namespace PelExtract
