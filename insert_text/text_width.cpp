#include "insert_text/text_width.h"

#include <cmath>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>

#include "insert_text/line_layout.h"

namespace PelExtract {

float measure_text_width(const std::string& text, const std::string& font_path, float font_size,
                         bool /*is_bold*/, bool /*is_italic*/) {
  if (text.empty() || font_path.empty()) return 0.0f;
  std::lock_guard<std::mutex> lock(shaping_mutex);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 0.0f;
  FT_Face face = nullptr;
  if (FT_New_Face(library, font_path.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(library);
    return 0.0f;
  }
  // Truncated toward zero; an out-of-range size is left to FreeType to refuse.
  const double size64 = std::trunc(static_cast<double>(font_size) * 64.0);
  if (std::isfinite(size64) && std::fabs(size64) < 2147483647.0) {
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size64), 72, 72);
  }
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
  float sum = 0.0f;
  for (unsigned i = 0; i < count; ++i) sum += static_cast<float>(positions[i].x_advance);
  const float width = sum * 0.015625f;
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return width;
}

}  // namespace PelExtract
