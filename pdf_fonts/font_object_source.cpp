#include "pdf_fonts/font_object_source.h"

#include "pdf/document.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

PelFontObjectSource document_font_object_source(PelPdfDocument& document) {
    PelFontObjectSource source;
    source.dict_text = [&document](std::int32_t number) { return document.load_object(number).dict_text; };
    source.body_text = [&document](std::int32_t number) { return document.load_object(number).body_text; };
    source.stream_bytes = [&document](std::int32_t number) { return font_stream_bytes(document, number); };
    return source;
}

}  // namespace PelExtract
