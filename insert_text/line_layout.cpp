#include "insert_text/line_layout.h"

#include <algorithm>

#include <hb-ft.h>

#include "extract/bidi.h"
#include "extract/unicode_properties.h"
#include "insert_text/text_normalization.h"

namespace PelExtract {

std::mutex shaping_mutex;

namespace {

struct LayoutContext {
  const std::vector<char32_t>* text = nullptr;
  std::vector<ShapedGlyph>* output = nullptr;
  FontSlotResolver* resolver = nullptr;
  float size = 0.0f;
};

bool always_passes(uint32_t c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

bool slot_covers(const FontSlot& slot, uint32_t c) {
  if (always_passes(c)) return true;
  return c < kFontCoverageSize && c < slot.coverage.size() && slot.coverage[c] != 0;
}

bool is_common_script(int script) { return script == kScriptCommon || script == kScriptInherited; }

// Shapes text[k, g) with `slot` and appends the glyphs in logical order.
void shape_piece(const LayoutContext& context, FontSlot& slot, size_t k, size_t g, int level) {
  const std::vector<char32_t>& text = *context.text;
  hb_font_t* font = slot.embedded_hb_font ? slot.embedded_hb_font : slot.hb_font;
  FT_Face face = slot.embedded_hb_font ? slot.embedded_face : slot.face;
  if (!font) return;
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()),
                      static_cast<int>(text.size()), static_cast<unsigned>(k),
                      static_cast<int>(g - k));
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_direction(buffer, (level % 2 == 0) ? HB_DIRECTION_LTR : HB_DIRECTION_RTL);
  hb_shape(font, buffer, nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const int upem_raw = face ? face->units_per_EM : 0;
  const float upem = upem_raw > 0 ? static_cast<float>(upem_raw) : 1000.0f;
  const float scale = context.size / (upem * 64.0f);

  // Logical order: right-to-left output comes in visual order.
  std::vector<ShapedGlyph> piece;
  piece.reserve(count);
  for (unsigned n = 0; n < count; ++n) {
    const unsigned index = (level % 2 == 0) ? n : count - 1 - n;
    ShapedGlyph glyph;
    glyph.gid = infos[index].codepoint;
    glyph.x_advance = static_cast<float>(positions[index].x_advance) * scale;
    glyph.y_advance = static_cast<float>(positions[index].y_advance) * scale;
    glyph.x_offset = static_cast<float>(positions[index].x_offset) * scale;
    glyph.y_offset = static_cast<float>(positions[index].y_offset) * scale;
    glyph.level = level;
    glyph.cluster = infos[index].cluster;
    glyph.resource_name = &slot.resource_name;
    glyph.slot = &slot;
    piece.push_back(glyph);
  }
  for (size_t n = 0; n < piece.size(); ++n) {
    const size_t l = piece[n].cluster;
    size_t m = l + 1;
    for (size_t next = n + 1; next < piece.size(); ++next) {
      if (piece[next].cluster != l) {
        m = piece[next].cluster;
        break;
      }
    }
    if (m <= l || m > g) m = (l < g) ? g : l + 1;
    std::vector<uint32_t>& code_points = piece[n].code_points;
    for (size_t t = l; t < m && t < text.size(); ++t) code_points.push_back(text[t]);
    slot.glyph_unicodes.emplace(piece[n].gid, code_points);  // the first recording stays
  }
  context.output->insert(context.output->end(), piece.begin(), piece.end());
  hb_buffer_destroy(buffer);
}

void shape_script_run(const LayoutContext& context, size_t a, size_t b, int level) {
  const std::vector<char32_t>& text = *context.text;
  size_t k = a;
  while (k < b) {
    const std::vector<uint32_t> rest(text.begin() + static_cast<std::ptrdiff_t>(k),
                                     text.begin() + static_cast<std::ptrdiff_t>(b));
    FontSlot* slot = (*context.resolver)(rest);
    if (!slot) return;  // only an empty font set answers null
    size_t g = k + 1;
    if (slot_covers(*slot, text[k])) {
      while (g < b && slot_covers(*slot, text[g])) ++g;
    }
    shape_piece(context, *slot, k, g, level);
    k = g;
  }
}

void shape_bidi_run(const char32_t* run, size_t length, int level, int /*script*/,
                    void* opaque) {
  const auto& context = *static_cast<LayoutContext*>(opaque);
  const size_t start = static_cast<size_t>(run - context.text->data());
  const size_t end = start + length;
  size_t a = start;
  int run_script = kScriptCommon;
  for (size_t i = start; i < end; ++i) {
    const int script = unicode_script(static_cast<int32_t>((*context.text)[i]));
    if (i == a) {
      run_script = script;
      continue;
    }
    if (is_common_script(script) || script == run_script) continue;
    if (is_common_script(run_script)) {
      run_script = script;
      continue;
    }
    shape_script_run(context, a, i, level);
    a = i;
    run_script = script;
  }
  if (a < end) shape_script_run(context, a, end, level);
}

}  // namespace

LaidOutLine build_visual_line(const std::vector<ShapedGlyph>& glyphs, float width) {
  std::vector<ShapedGlyph> order = glyphs;
  int32_t highest = 0;
  for (const ShapedGlyph& glyph : order) highest = std::max(highest, glyph.level);
  for (int32_t level = highest; level >= 1; --level) {
    size_t i = 0;
    while (i < order.size()) {
      if (order[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < order.size() && order[j].level >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  LaidOutLine line;
  line.width = width;
  line.glyphs.reserve(order.size());
  for (const ShapedGlyph& g : order) {
    line.glyphs.push_back({g.gid, g.x_advance, g.y_advance, g.x_offset, g.y_offset,
                           g.resource_name, g.slot, g.code_points});
  }
  return line;
}

std::vector<LaidOutLine> layout_text_lines(std::string_view text, FontSlotResolver resolver,
                                           float size, float wrap_width) {
  std::vector<LaidOutLine> lines;
  if (text.empty()) return lines;
  const std::vector<uint32_t> decoded = text_to_code_points(text);
  const std::vector<char32_t> code_points(decoded.begin(), decoded.end());
  std::vector<ShapedGlyph> shaped;
  LayoutContext context{&code_points, &shaped, &resolver, size};
  int base_direction = kBidiBaseDetect;
  bidi_fragment_text(code_points.data(), code_points.size(), &base_direction, shape_bidi_run,
                     &context, 0);

  std::vector<ShapedGlyph> current;
  float width = 0.0f;
  bool has_space = false;
  size_t space_index = 0;
  float width_before_space = 0.0f;
  auto emit = [&](const std::vector<ShapedGlyph>& glyphs, float line_width) {
    lines.push_back(build_visual_line(glyphs, line_width));
  };
  for (const ShapedGlyph& glyph : shaped) {
    const bool in_text = glyph.cluster < code_points.size();
    const char32_t c = in_text ? code_points[glyph.cluster] : 0;
    if (in_text && c == 0x0A) {
      emit(current, width);
      current.clear();
      width = 0.0f;
      has_space = false;
      continue;
    }
    const bool is_space = in_text && c == 0x20;
    if (!current.empty() && width + glyph.x_advance > wrap_width) {
      if (is_space) {
        current.push_back(glyph);
        emit(current, width + glyph.x_advance);
        current.clear();
        width = 0.0f;
        has_space = false;
        continue;
      }
      if (has_space) {
        const auto split = current.begin() + static_cast<std::ptrdiff_t>(space_index + 1);
        std::vector<ShapedGlyph> head(current.begin(), split);
        emit(head, width_before_space + current[space_index].x_advance);
        current.erase(current.begin(), split);
        width = 0.0f;
        for (const ShapedGlyph& rest : current) width += rest.x_advance;
        has_space = false;
      } else {
        emit(current, width);
        current.clear();
        width = 0.0f;
      }
    }
    if (is_space) {
      has_space = true;
      space_index = current.size();
      width_before_space = width;
    }
    current.push_back(glyph);
    width += glyph.x_advance;
  }
  if (!current.empty()) emit(current, width);
  return lines;
}

}  // namespace PelExtract
