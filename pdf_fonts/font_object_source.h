// How the font builders read the objects a font dictionary refers to: through a document's object
// store, or through any other lookup that gives the same three views of an object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

// Each callable gets an object number and returns an empty value when the object is missing.
struct PelFontObjectSource {
  std::function<std::string(std::int32_t)> dict_text;
  std::function<std::string(std::int32_t)> body_text;
  // Stream bytes decoded by the object's own filters, the raw bytes when decoding yields nothing.
  std::function<std::vector<std::uint8_t>(std::int32_t)> stream_bytes;
};

// Reads a font's objects through the document's object store and filter chain. The caller keeps
// the document alive while the source is used.
PelFontObjectSource document_font_object_source(PelPdfDocument& document);

// The dictionary a key names: the referenced object's when the key holds a reference above 0 to a
// dictionary, else one written inline after the key; empty when neither.
std::string referenced_or_inline_dict(std::string_view text, std::string_view key, const PelFontObjectSource& source);

// The number the key gives, written inline or kept as a number object; the default when neither.
double number_of_key(std::string_view text, std::string_view key, const PelFontObjectSource& source,
                     double default_value);

}  // namespace PelExtract
