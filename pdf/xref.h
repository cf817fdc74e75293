// Cross-reference data: classic sections and cross-reference streams, followed through /XRefStm
// and /Prev, with a scan for object headers when they yield nothing. The reader itself is
// PelPdfDocument::load_xref (pdf/document.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace PelExtract {

// "offset generation n|f": two integers, each 0 or more, then the type; outputs untouched on
// false. Offsets are read in 64 bits.
bool parse_xref_entry(std::string_view line, uint64_t* offset, int32_t* generation, char* type);

}  // namespace PelExtract
