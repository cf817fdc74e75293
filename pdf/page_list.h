// The page list: page objects from the page tree, or content streams standing in for pages when
// the tree yields none. The walkers are members of PelPdfDocument (pdf/document.h).
#pragma once

#include <cstdint>
#include <span>

namespace PelExtract {

// True when the first kTextContentProbeBytes bytes hold "BT", "ET" and one of "Tj", "TJ", "Tf",
// "Td", "Tm".
bool looks_like_text_content(std::span<const uint8_t> content);

}  // namespace PelExtract
