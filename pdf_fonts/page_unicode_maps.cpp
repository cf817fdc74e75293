/*
 * Maps each font of a page or form to its code-to-Unicode map through collect_cached_fonts over
 * the document's ToUnicode cache, so a font number is built once per document however many pages
 * name it.
 */
#include "pdf_fonts/page_unicode_maps.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pdf/document.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

FontUnicodeMaps collect_page_font_unicode_maps(PelPdfDocument& document, std::int32_t page_index) {
  return collect_font_unicode_maps(document, walk_page_font_resources(document, page_index));
}

FontUnicodeMaps collect_font_unicode_maps(PelPdfDocument& document, const std::map<std::string, std::int32_t>& fonts) {
  // Taken once, outside the build, and shared by every font built in this call.
  const PelFontObjectSource source = document_font_object_source(document);
  PelFontCaches& caches = font_caches_of(document);
  return collect_cached_fonts(fonts, caches.mutex, caches.builds, caches.tounicode_cache,
      [&](const std::string&, std::int32_t number) -> std::optional<std::shared_ptr<const CodeToUnicodeMap>> {
        return build_shared_font_unicode_map(load_font_object(document, number).dict_text, source);
      });
}

}  // namespace PelExtract
