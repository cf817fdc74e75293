// LZWDecode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace PelExtract {

// Codes of 9 to 12 bits, most significant bit first. Empty on an invalid code or when the output
// would exceed kMaxDecodedStreamBytes; data without an end-of-data code gives what was decoded.
std::vector<uint8_t> decode_lzw(std::span<const uint8_t> input, int32_t early_change);

}  // namespace PelExtract
