#include "pdf_fonts/font_caches.h"

#include <mutex>

#include "pdf/document.h"

namespace PelExtract {

PelFontCaches& font_caches_of(PelPdfDocument& document) {
    std::lock_guard<std::recursive_mutex> lock(document.object_mutex);
    if (!document.font_caches) document.font_caches = std::make_shared<PelFontCaches>();
    return *document.font_caches;
}

}  // namespace PelExtract
