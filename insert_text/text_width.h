#pragma once
// Width of a string set in a font file at a size, shaped by HarfBuzz over a FreeType face.

#include <string>

namespace PelExtract {

// The width in units of `font_size`; 0.0 for an empty text or path, a size that is not a
// positive finite number, and any failure. A tab is measured as a space. The style flags are
// accepted for the caller's convenience and change nothing.
float measure_text_width(const std::string& text, const std::string& font_path, float font_size,
                         bool is_bold, bool is_italic);

}  // namespace PelExtract
