#pragma once
// Whether a complete re-save of an insertion's output (written by another PDF library) still holds
// what the insertion wrote: on a damaged file the other library's repair may read the pages
// differently and write a page without its content.

#include <cstdint>
#include <vector>

namespace PelExtract {

// True when `resaved` has as many pages in its page tree as `updated` and every page of
// `written_pages` draws the same content streams in both (compared decoded where their bytes
// differ). Both files are read in place and are as they were on return.
bool resave_keeps_written_pages(std::vector<uint8_t>& updated, std::vector<uint8_t>& resaved,
                                const std::vector<int32_t>& written_pages);

}  // namespace PelExtract
