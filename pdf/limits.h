// Every depth, count and byte cap of the engine. Each subsystem keeps its own headed section;
// add new sections at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PelExtract {

// ---- Font metrics: CID widths, FreeType measurement, substitute fonts -----------------------

// Highest CID (and composite-font code) that /W and /W2 ranges expand to; codes beyond the 16-bit
// CID space are dropped rather than expanded one by one.
inline constexpr int64_t kMaxCidCode = 65535;

// Parent directories, above the working directory, searched for the substitute font folder.
inline constexpr int kSubstituteFontParentLevels = 5;

}  // namespace PelExtract
