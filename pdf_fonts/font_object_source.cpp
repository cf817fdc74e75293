/*
 * Builds a PelFontObjectSource that reads through a document and adds two helpers for keys that
 * may hold either a reference or an inline value. The helpers work with any source, so the font
 * builders never touch the object store directly.
 */
#include "pdf_fonts/font_object_source.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

PelFontObjectSource document_font_object_source(PelPdfDocument& document) {
  PelFontObjectSource source;
  // Each lambda captures the document by reference, so the source must not outlive it.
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

double number_of_key(std::string_view text, std::string_view key, const PelFontObjectSource& source,
                     double default_value) {
  const std::int32_t number = reference_of_key(text, key);
  // With no reference above 0, the inline number after the key, or the default, is returned.
  if (number <= 0) return number_value_of_key(text, key, default_value);
  const std::string body = trim_whitespace(source.body_text(number));
  std::size_t used = 0;
  const double value = parse_real(body, &used);
  // The whole trimmed body must parse as one number. "12" gives 12, while an empty body or
  // trailing text after the number gives the default.
  return used == 0 || used != body.size() ? default_value : value;
}

}  // namespace PelExtract
