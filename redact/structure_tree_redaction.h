#pragma once
// The structure tree after redaction: a structure element that names marked content which lost
// glyphs loses its text entries (/ActualText, /Alt, /E) too, in the same update.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace PelExtract {

struct PelPdfDocument;

// Marked content that lost glyphs: (page or form object number, marked-content identifier).
using PelLostMarkedContent = std::set<std::pair<int32_t, int32_t>>;

// New value texts, by object number, of the structure elements (objects of their own) that name
// lost marked content. False when the tree is too large to be walked whole.
bool structure_elements_without_text(PelPdfDocument& document, const PelLostMarkedContent& lost,
                                     std::map<int32_t, std::string>& values);

}  // namespace PelExtract
