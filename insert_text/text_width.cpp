#include "insert_text/text_width.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>

#include "insert_text/line_layout.h"

namespace PelExtract {
namespace {

// Units per em of a face that reports none.
constexpr FT_UShort kUnitsPerEmFallback = 1000;

}  // namespace

float measure_text_width(const std::string& given_text, const std::string& font_path,
                         float font_size, bool /*is_bold*/, bool /*is_italic*/) {
  if (given_text.empty() || font_path.empty()) return 0.0f;
  if (!std::isfinite(font_size) || font_size <= 0.0f) return 0.0f;
  // A tab advances like a space, as insertion draws it: fonts map no glyph to it.
  std::string text = given_text;
  std::replace(text.begin(), text.end(), '\t', ' ');
  std::lock_guard<std::mutex> lock(shaping_mutex);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 0.0f;
  FT_Face face = nullptr;
  if (FT_New_Face(library, font_path.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    return 0.0f;
  }
  // Shaped at one em of font units, as insertion lays text out, and scaled to the size asked:
  // the width is proportional to the size at every size, with no rounding to a pixel grid.
  const FT_UShort upem = face->units_per_EM > 0 ? face->units_per_EM : kUnitsPerEmFallback;
  FT_Set_Pixel_Sizes(face, upem, upem);
  hb_font_t* font = hb_ft_font_create(face, nullptr);
  if (!font) {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0.0f;
  }
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  int64_t sum = 0;
  for (unsigned i = 0; i < count; ++i) sum += positions[i].x_advance;
  const float width = static_cast<float>(static_cast<double>(sum) * font_size / (upem * 64.0));
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return width;
}

}  // namespace PelExtract
