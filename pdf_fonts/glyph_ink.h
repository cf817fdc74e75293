// The ink of a font's glyphs: the bounds of a glyph's outline in its font program, or a Type3
// glyph's /d1 box, in em of text space (x along the advance from the origin, y up from the
// baseline). Redaction decides by it whether a glyph lies under a rectangle.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace PelExtract {

struct PelPdfDocument;
struct PelFontInkSource;
struct PelFontCaches;

enum class PelInkKind : uint8_t {
  unknown,  // no program, or the code leads to no glyph of it
  blank,    // the glyph draws nothing
  box,
};

struct PelGlyphInk {
  PelInkKind kind = PelInkKind::unknown;
  std::array<float, 4> box{};  // x0, y0, x1, y1
  float advance = -1.0f;  // the program's advance width in em; negative when it gives none
};

// Reads glyph ink on one thread: the programs it opened (FreeType faces belong to the thread that
// made them) stay open for its lifetime, with the ink read so far.
struct PelGlyphInkReader {
  PelGlyphInkReader();
  ~PelGlyphInkReader();
  PelGlyphInkReader(const PelGlyphInkReader&) = delete;
  PelGlyphInkReader& operator=(const PelGlyphInkReader&) = delete;
  std::unordered_map<std::int32_t, std::unique_ptr<PelFontInkSource>> fonts;
  std::unordered_map<std::uint64_t, PelGlyphInk> read;  // by font number and code
  PelFontCaches* caches = nullptr;  // the document's, once looked up
};

// The ink of the glyph that `code` selects in the font of `font_number` (a number of the
// document's font caches: an object, or an inline font below -1).
PelGlyphInk read_glyph_ink(PelPdfDocument& document, PelGlyphInkReader& reader,
                           std::int32_t font_number, std::int32_t code);

// The box holding the ink of every glyph that any code can select in the font, measured once per
// document from its program (every code of a simple or Type3 font, every glyph of a composite
// font's program) and joined with the box its descriptor declares: renderers draw the outlines
// wherever they lie, whatever /FontBBox says. Kind unknown when no such bound is known (a
// composite font with more glyphs than are read at once). A glyph whose band and reach meet no
// rectangle has no ink under one.
PelGlyphInk read_font_reach(PelPdfDocument& document, PelGlyphInkReader& reader,
                            std::int32_t font_number);

}  // namespace PelExtract
