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
// The form copies a redacted page draws: (page object, original form object) to the copy's object.
using PelPageFormCopies = std::map<std::pair<int32_t, int32_t>, int32_t>;

// New value texts, by object number, of the structure elements (objects of their own) that name
// lost marked content, and of those whose marked-content references name a form the page now
// draws as a copy: they name the copy, so that the original, text and all, is not kept reachable
// through them. False when the tree is too large to be walked whole.
bool structure_elements_without_text(PelPdfDocument& document, const PelLostMarkedContent& lost,
                                     const PelPageFormCopies& copies,
                                     std::map<int32_t, std::string>& values);

}  // namespace PelExtract
