// Reader of a simple font's /Widths array: one number per code from the first code on.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace PelExtract {

// (code, number) for code = first_code, first_code + 1, ... up to last_code, reading numbers from
// after the array's first "[" and stopping at its last "]" or at the first entry that is not a
// number. Nothing when the brackets are missing or out of order.
std::vector<std::pair<int32_t, double>> read_widths_array(std::string_view array_text,
                                                          int32_t first_code, int32_t last_code);

}  // namespace PelExtract
