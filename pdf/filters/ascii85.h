// ASCII85Decode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace PelExtract {

// Empty on a malformed group ("z" inside a group, a final group of one digit).
std::vector<uint8_t> decode_ascii85(std::span<const uint8_t> input);
// Appends 4 bytes for 5 digits, count - 1 bytes for 2 to 4 digits (padded with "u").
void emit_ascii85_group(const uint32_t digits[5], int count, std::vector<uint8_t>& output);

}  // namespace PelExtract
