// The ink of a Type3 glyph: what its procedure paints (filled and stroked paths, images inline or
// named, the clip a shading fills, forms by their boxes, text by a box an em high around each
// shown byte), in glyph space, joined with the box its d1 declares. Renderers do not clip a
// glyph to that box, so a d1 box of nothing, or one smaller than the drawing, hides no ink.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "pdf_fonts/glyph_ink.h"

namespace PelExtract {

struct PelPdfDocument;

// `xobjects` are the objects of the XObjects the Type3 font's resources name, by name. Kind blank
// when it paints nothing; unknown when it paints something of no known extent (a shading with no
// clip) or lies past the reading limits.
PelGlyphInk type3_procedure_ink(PelPdfDocument& document, std::span<const uint8_t> content,
                                const std::map<std::string, int32_t>& xobjects);

}  // namespace PelExtract
