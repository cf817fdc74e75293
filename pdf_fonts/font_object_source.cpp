#include "pdf_fonts/font_object_source.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

PelFontObjectSource document_font_object_source(PelPdfDocument& document) {
  PelFontObjectSource source;
  source.dict_text = [&document](std::int32_t number) { return document.load_object_view(number)->dict_text; };
  source.body_text = [&document](std::int32_t number) { return document.load_object_view(number)->body_text; };
  source.stream_bytes = [&document](std::int32_t number) { return font_stream_bytes(document, number); };
  return source;
}

std::string referenced_or_inline_dict(std::string_view text, std::string_view key, const PelFontObjectSource& source) {
  std::string dict;
  if (const std::int32_t number = reference_of_key(text, key); number > 0) dict = source.dict_text(number);
  if (dict.empty()) dict_value_of_key(text, key, dict);
  return dict;
}

}  // namespace PelExtract
