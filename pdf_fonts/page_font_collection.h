// The page font-resource walk (page -> nearest /Resources on the /Parent chain -> /Font ->
// resource name -> font object number) and the collectors of bytes per code, code-space ranges
// and font matrices built on it. Each collector holds the document's object_mutex for its whole
// run and caches every font's value in the document under the font object number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

struct PelPdfDocument;

// Resource name (without "/") -> font object number, in ascending name order. Fonts written
// inline in the /Font dictionary have no number and are left out. The caller holds object_mutex.
std::map<std::string, std::int32_t> walk_page_font_resources(PelPdfDocument& document, std::int32_t page_index);

std::map<std::string, std::int32_t> collect_page_font_object_numbers(PelPdfDocument& document,
                                                                     std::int32_t page_index);
FontCodeBytes collect_page_font_code_bytes(PelPdfDocument& document, std::int32_t page_index);
FontCodespaceRanges collect_page_font_codespace_ranges(PelPdfDocument& document, std::int32_t page_index);
FontMatrices collect_page_font_matrices(PelPdfDocument& document, std::int32_t page_index);

// A font stream's bytes decoded by its own filters, the raw bytes when decoding yields nothing;
// empty when the object has no stream.
std::vector<std::uint8_t> font_stream_bytes(PelPdfDocument& document, std::int32_t number);

}  // namespace PelExtract
