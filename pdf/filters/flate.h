// FlateDecode: the engine's own DEFLATE decoder (RFC 1951, optionally inside a zlib header).
// The zlib trailer is neither required nor checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pdf/limits.h"

namespace PelExtract {

// Codes up to this many bits are decoded with one table lookup; longer ones code by code.
inline constexpr int kHuffmanFastBits = 10;

// One canonical Huffman code.
struct HuffmanTable {
  uint16_t counts[16];    // counts[L]: symbols whose code is L bits long
  uint16_t symbols[320];  // symbols with a code, by code length then by value
  // For each kHuffmanFastBits-bit prefix in stream order: symbol << 4 | code length, or 0 when
  // the code is longer (or absent).
  uint16_t fast[1 << kHuffmanFastBits];
};

// Status values of inflate_buffer.
inline constexpr int kInflateOk = 0;
inline constexpr int kInflateMalformed = -3;
inline constexpr int kInflateInputEnded = -4;  // no final block before the input ran out
inline constexpr int kInflateOutputFull = -5;
inline constexpr int kInflateNullArgument = -10000;

// How far a stream is inflated: output past `max_bytes` fails the decoding, or, with
// `keep_prefix`, ends it with the first `max_bytes` bytes (`cut`, when given, is then set).
struct PelInflateLimit {
  size_t max_bytes = kMaxDecodedStreamBytes;
  bool keep_prefix = false;
  bool* cut = nullptr;
};

// The decoded bytes; a copy of the input when nothing can be decoded; empty only for empty input.
// zlib data that ends without a final block gives the bytes it holds.
std::vector<uint8_t> flate_decode(std::span<const uint8_t> input,
                                  const PelInflateLimit& limit = {});
// Decodes from `start_offset` into a buffer that grows up to the limit; empty on failure or when
// nothing was produced. Input that ends before the final block gives the bytes decoded so far
// when `keep_unfinished`, else nothing.
std::vector<uint8_t> inflate_with_growing_buffer(std::span<const uint8_t> input,
                                                 uint64_t start_offset,
                                                 bool keep_unfinished = false,
                                                 const PelInflateLimit& limit = {});
// Decodes one DEFLATE stream into a fixed buffer; `output_length` holds the capacity on entry
// and the produced length on success.
int inflate_buffer(uint8_t* output, uint32_t* output_length, const uint8_t* input,
                   uint32_t input_length);

bool build_huffman_table(HuffmanTable& table, const uint8_t* lengths, int symbol_count);
bool build_fixed_tables(HuffmanTable& literal_length, HuffmanTable& distance);

}  // namespace PelExtract
