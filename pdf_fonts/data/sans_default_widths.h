#pragma once

#include <array>

namespace PelExtract {

// Advance widths in em of a sans font of Helvetica metrics, indexed by character code.
extern const std::array<float, 256> sans_default_widths;

}  // namespace PelExtract
