// TIFF and PNG predictors, undone after FlateDecode and LZWDecode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace PelExtract {

// Parameters of one filter step.
struct PelDecodeParms {
  int32_t predictor = 1;
  int32_t colors = 1;
  int32_t bits_per_component = 8;
  int32_t columns = 1;
  int32_t early_change = 1;
};

// The data with the prediction undone: unchanged for predictors 1 and below, 3 to 9 and above
// 15; empty on a bad row size or row tag. A truncated last row is dropped, the complete rows kept.
std::vector<uint8_t> apply_predictor(std::span<const uint8_t> input, const PelDecodeParms& parms);

}  // namespace PelExtract
