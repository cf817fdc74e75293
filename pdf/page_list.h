// The page list: page objects from the page tree, or content streams standing in for pages when
// the tree yields none. The walkers are members of PelPdfDocument (pdf/document.h).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

// True when the first kTextContentProbeBytes bytes hold "BT", "ET" and one of "Tj", "TJ", "Tf",
// "Td", "Tm".
bool looks_like_text_content(std::span<const uint8_t> content);

// For each of the page indices, the first of them whose page is the same page object (one object
// listed twice in /Kids draws two pages); an index whose object no earlier one names maps to
// itself. Indices outside the page list map to themselves.
std::map<int32_t, int32_t> first_index_of_each_page(const PelPdfDocument& document,
                                                    const std::vector<int32_t>& indices);

}  // namespace PelExtract
