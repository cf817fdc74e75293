#pragma once
// Canonical composition (Unicode normalization form C) of short code-point sequences.

#include <cstdint>
#include <span>
#include <vector>

namespace PelExtract {

// The primary composite of the pair, or 0 when the two do not compose (Hangul included).
uint32_t unicode_compose_pair(uint32_t first, uint32_t second);

// The NFC form of `text`: full canonical decomposition, canonical ordering of the marks, then
// canonical composition. Values outside Unicode are kept as they are.
std::vector<uint32_t> unicode_nfc(std::span<const uint32_t> text);

}  // namespace PelExtract
