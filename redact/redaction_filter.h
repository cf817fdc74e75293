#pragma once
// The redaction filter: removes from one content stream every glyph whose box meets a rectangle,
// rewrites the text-showing operators so that the kept glyphs stay in place, follows form
// XObjects into their own content, and writes everything else back unchanged in meaning.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extract/form_xobject.h"
#include "pdf/dict_text.h"
#include "pdf_fonts/font_maps.h"

namespace PelExtract {

using PelRedactRect = std::array<float, 4>;  // x0, y0, x1, y1 in user space

struct PelRedactTextState {
  PelMatrix text_matrix = {1, 0, 0, 1, 0, 0};
  PelMatrix line_matrix = {1, 0, 0, 1, 0, 0};
  float font_size = 12.0f;
  float horizontal_scaling = 100.0f;
  float char_spacing = 0.0f;
  float word_spacing = 0.0f;
  float rise = 0.0f;
  float leading = 0.0f;
  std::string font_name;

  void move_line(float tx, float ty);
};

struct PelRedactSavedState {
  PelMatrix ctm = {1, 0, 0, 1, 0, 0};
  PelRedactTextState text;
  bool in_text = false;
};

struct PelRedactSegment {
  bool is_number = false;
  std::vector<uint8_t> bytes;  // kept codes exactly as they stood in the string
  float number = 0.0f;         // adjustment in thousandths of text space, as in a TJ array
};

// Form object number to filtered form content.
using PelObjectContents = std::map<int32_t, std::vector<uint8_t>>;

// The smallest box holding the rectangle's four corners after the matrix.
PelRedactRect matrix_rect_bbox(const PelRedactRect& rect, const PelMatrix& matrix);

std::vector<PelRedactSegment> redact_shown_string(
    const std::vector<uint8_t>& string_bytes, PelRedactTextState& text_state, const PelMatrix& ctm,
    const std::vector<PelRedactRect>& rects, const FontWidthMaps& widths,
    const FontCodeBytes& code_bytes, const FontCodespaceRanges& codespace_ranges,
    const FontVerticalMetricsMap& vertical_metrics);

// The whole stream written anew. `depth` is the form nesting depth (0 for a page); the filtered
// content of every form followed is stored in `object_contents` when it is given.
std::string filter_content_stream(const std::vector<uint8_t>& content, const PelMatrix& ctm,
                                  const std::vector<PelRedactRect>& rects,
                                  const FontWidthMaps& widths, const FontCodeBytes& code_bytes,
                                  const FontCodespaceRanges& codespace_ranges,
                                  const FontVerticalMetricsMap& vertical_metrics,
                                  const std::shared_ptr<const FormXObjectMap>& forms,
                                  PelObjectContents* object_contents, int32_t depth);

}  // namespace PelExtract
