// Every font of a page's font resources mapped from character code to Unicode, each font built
// once per document and shared through the document's cache.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/font_unicode_map.h"

namespace PelExtract {

struct PelPdfDocument;

// Locks the document's caches only to read and write them; an empty result for an index that is not
// a page of the page tree.
FontUnicodeMaps collect_page_font_unicode_maps(PelPdfDocument& document, std::int32_t page_index);

// The same for the fonts of any resources (a form's): resource name -> font number as
// font_resource_entries gives them; pages and forms share the document's cache.
FontUnicodeMaps collect_font_unicode_maps(PelPdfDocument& document, const std::map<std::string, std::int32_t>& fonts);

}  // namespace PelExtract
