#pragma once

// Every depth, count and byte cap of the engine, one section per subsystem area.

#include <cstdint>

namespace PelExtract {

// ---- Colour spaces, PDF functions, forms and images ----

// Nesting of colour spaces through names, indirect objects and alternate spaces.
inline constexpr int kColorSpaceMaxDepth = 10;
// Nesting of a tint transform below the colour space that names it.
inline constexpr int kPdfFunctionMaxDepth = 10;
// Inputs and outputs of a PDF function; counts come from file numbers (an ICC /N, say) and size
// the function's vectors.
inline constexpr int kPdfFunctionMaxComponents = 256;
// Collector runs of one page's form or image collection; a web of forms that name each other
// many times over would otherwise cost time exponential in its depth.
inline constexpr int kXObjectCollectorMaxRuns = 1000;
// Forms entered inside one another during collection.
inline constexpr int kXObjectMaxNesting = 64;
// Side of an image that becomes a picture, in pixels.
inline constexpr int64_t kImageMaxSide = 131071;
// Pixels of an image that becomes a picture (256 MiB of RGBA at most).
inline constexpr int64_t kImageMaxPixels = int64_t{1} << 26;

}  // namespace PelExtract
