#pragma once
// The appearance streams a renderer draws for a page's annotations.

#include <cstdint>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

// The normal appearance (/AP /N) of every annotation the page object lists in /Annots, by object
// number: the stream /N names, or the one its state dictionary names for the annotation's /AS.
// Annotations without one are left out.
std::vector<int32_t> appearance_streams(PelPdfDocument& document, int32_t page_object);

}  // namespace PelExtract
