#include "pdf_fonts/page_unicode_maps.h"

#include <memory>
#include <mutex>

#include "pdf/document.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

FontUnicodeMaps collect_page_font_unicode_maps(PelPdfDocument& document, std::int32_t page_index) {
    std::lock_guard<std::recursive_mutex> lock(document.object_mutex);
    FontUnicodeMaps result;
    PelFontCaches& caches = font_caches_of(document);
    const PelFontObjectSource source = document_font_object_source(document);
    for (const auto& [name, number] : walk_page_font_resources(document, page_index)) {
        if (const auto hit = caches.tounicode_cache.find(number); hit != caches.tounicode_cache.end()) {
            result[name] = hit->second;
            continue;
        }
        const std::string font = document.load_object(number).dict_text;
        auto map = std::make_shared<const CodeToUnicodeMap>(build_font_unicode_map(font, source));
        caches.tounicode_cache.emplace(number, map);
        result[name] = std::move(map);
    }
    return result;
}

}  // namespace PelExtract
