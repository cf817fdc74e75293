// RunLengthDecode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace PelExtract {

// Empty on a truncated run or when the output would exceed kMaxDecodedStreamBytes.
std::vector<uint8_t> decode_run_length(std::span<const uint8_t> input);

}  // namespace PelExtract
