#pragma once
// Glyph placement helpers shared by the text-page tests.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "extract/text_page.h"
#include "extract/text_page_builder.h"

namespace PelExtract::testing {

// One glyph of a synthetic page: size 10 gives a glyph height of 10 (ascent 0.8, descent -0.2).
struct Glyph {
  std::int32_t code = 'a';
  float x = 0.0f;
  float y = 100.0f;
  float width = 0.5f;  // advance in em
  std::int32_t rtl = 0;
  float angle = 0.0f;  // baseline rotation in degrees
  std::int32_t vertical = 0;
  bool primary = true;
  std::string font = "F1";
  std::int32_t color = 0;
  bool bold = false;
  float size = 10.0f;
  std::uint32_t replacement_span = 0;
  float ascent = 0.8f;
  float descent = -0.2f;
};

// The glyphs of an ASCII line from (x, y), each advancing half an em at `size`.
inline std::vector<Glyph> text_line(const char* text, float x, float y, float size = 10.0f) {
  std::vector<Glyph> glyphs;
  for (const char* c = text; *c != '\0'; ++c, x += 0.5f * size) {
    Glyph g{static_cast<unsigned char>(*c), x, y};
    g.size = size;
    glyphs.push_back(g);
  }
  return glyphs;
}

inline PelGlyphMatrix glyph_matrix(const Glyph& g) {
  const float radians = g.angle * 3.14159265f / 180.0f;
  const float c = std::cos(radians) * g.size;
  const float s = std::sin(radians) * g.size;
  return {c, s, -s, c, g.x, g.y};
}

inline void add_glyph(PelTextPageBuilder& builder, const Glyph& g) {
  const PelGlyphStyle style{.font = g.font, .font_size = g.size, .color = g.color, .bold = g.bold,
                            .vertical = g.vertical, .ascent = g.ascent, .descent = g.descent, .rtl = g.rtl,
                            .replacement_span = g.replacement_span};
  builder.add_char(g.code, g.width, glyph_matrix(g), style, g.primary);
}

inline void append_utf8(std::string& out, std::int32_t cp) {
  const auto u = static_cast<std::uint32_t>(cp);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Blocks separated by "|", lines by "/"; a generated space is " ", a wide one "_", an image "#".
inline std::string layout(const std::vector<PelBlockRecord>& blocks) {
  std::string out;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (b > 0) out += '|';
    if (blocks[b].type == kImageBlock) out += '#';
    for (std::size_t l = 0; l < blocks[b].lines.size(); ++l) {
      if (l > 0) out += '/';
      for (const PelCharRecord& ch : blocks[b].lines[l].chars) {
        if (ch.generated_space) {
          out += ch.wide_gap ? '_' : ' ';
        } else {
          append_utf8(out, ch.code_point);
        }
      }
    }
  }
  return out;
}

}  // namespace PelExtract::testing
