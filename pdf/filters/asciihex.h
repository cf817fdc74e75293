// ASCIIHexDecode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace PelExtract {

// Pairs of hexadecimal digits up to ">"; other bytes are skipped; a lone last digit is the high
// half of one more byte.
std::vector<uint8_t> decode_ascii_hex(std::span<const uint8_t> input);

}  // namespace PelExtract
