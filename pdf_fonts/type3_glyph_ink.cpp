/*
 * Estimates a Type3 glyph's ink by reading its procedure once, operator by operator. Operands pile
 * up until an operator token ends them; then ProcedureReader::run updates the graphics, path and
 * text state and grows the painted extent. Path points go into glyph space through the CTM, are
 * widened when stroked and cut to the clip box. Forms, images and shown text are painted as
 * transformed boxes. At the end the d1 box is joined in, and any construct of unknown extent or
 * any passed limit gives the default result.
 */
#include "pdf_fonts/type3_glyph_ink.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

using Affine = std::array<double, 6>;
constexpr Affine kIdentity = {1, 0, 0, 1, 0, 0};

// Worked case: m = {1,0,0,1,tx,ty} and n = {s,0,0,s,0,0} give {s,0,0,s,tx*s,ty*s}, so the point is
// translated first and then scaled.
Affine multiplied(const Affine& m, const Affine& n) {  // m applied first
  return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
          m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
          m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

// A box that grows to hold what is added to it.
struct Extent {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  void add(double x, double y) {
    // A non-finite operand is dropped here, so one NaN cannot spread into the box.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!any) {
      any = true;
      x0 = x1 = x;
      y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void add(const Extent& other) {
    if (!other.any) return;
    add(other.x0, other.y0);
    add(other.x1, other.y1);
  }
  // The four corners of a box in its own space.
  void add_box(const Affine& m, double bx0, double by0, double bx1, double by1) {
    // All four corners are mapped, because under a rotation or skew any corner can be the extreme
    // one.
    for (const double x : {bx0, bx1})
      for (const double y : {by0, by1}) add(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
  }
  Extent grown(double by) const {
    Extent out = *this;
    out.x0 -= by;
    out.y0 -= by;
    out.x1 += by;
    out.y1 += by;
    return out;
  }
};

// The `any` flags of the inputs are not read. Boxes that do not overlap give an empty extent.
Extent intersected(const Extent& a, const Extent& b) {
  Extent out;
  out.any = true;
  out.x0 = std::max(a.x0, b.x0);
  out.y0 = std::max(a.y0, b.y0);
  out.x1 = std::min(a.x1, b.x1);
  out.y1 = std::min(a.y1, b.y1);
  if (out.x0 > out.x1 || out.y0 > out.y1) out.any = false;
  return out;
}

struct GraphicsState {
  Affine ctm = kIdentity;
  double line_width = 1.0;
  bool clipped = false;
  Extent clip;
};

struct TextState {
  Affine matrix = kIdentity;
  Affine line = kIdentity;
  double size = 0.0;
  double scaling = 1.0;
  double leading = 0.0;
  double rise = 0.0;
};

// What one procedure paints, read operator by operator.
struct ProcedureReader {
  PelPdfDocument& document;
  const std::map<std::string, int32_t>& xobjects;
  std::vector<GraphicsState> saved;
  GraphicsState state;
  TextState text;
  Extent path;             // the current path's points, in glyph space
  // A path made only of `m` points paints nothing, yet it can still set a clip.
  bool path_paints = false;  // it holds more than a lone point
  bool clip_pending = false;
  Extent painted;
  Extent declared;  // the d1 box
  bool unknown = false;
  std::vector<double> numbers;  // the operands of the operator, numbers only
  std::vector<const std::vector<uint8_t>*> strings;
  std::vector<PelContentValue> operands;

  void point(double x, double y, bool paints) {
    const Affine& m = state.ctm;
    path.add(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
    path_paints = path_paints || paints;
  }

  // The line width in glyph space: a stroke reaches half of it past its path, a join or a cap
  // somewhat further.
  double stroke_reach() const {
    const Affine& m = state.ctm;
    // This uses the longer of the CTM's two axis lengths and the full width, not half of it.
    // Widths under 1 count as 1. For example, w 0.5 under a 2x scale reaches 2.
    const double scale = std::max(std::hypot(m[0], m[1]), std::hypot(m[2], m[3]));
    return std::max(state.line_width, 1.0) * scale;
  }

  void paint(bool fill, bool stroke) {
    // end_path runs even when nothing is painted, so a pending W still takes effect.
    if (path_paints) {
      Extent shape = stroke ? path.grown(stroke_reach()) : path;
      if (state.clipped) shape = intersected(shape, state.clip);
      if (fill || stroke) painted.add(shape);
    }
    end_path();
  }

  void end_path() {
    // W only marks the clip; it applies once the path ends, after painting, as in PDF. The clip
    // box lives in GraphicsState, so q and Q save and restore it.
    if (clip_pending) {
      state.clip = state.clipped ? intersected(state.clip, path) : path;
      state.clipped = true;
      clip_pending = false;
    }
    path = {};
    path_paints = false;
  }

  // A box of its own space (the unit square of an image, a form's /BBox) painted through `m`.
  void paint_box(const Affine& m, double x0, double y0, double x1, double y1) {
    Extent shape;
    // Box space goes through `m` first, then the CTM.
    shape.add_box(multiplied(m, state.ctm), x0, y0, x1, y1);
    painted.add(state.clipped ? intersected(shape, state.clip) : shape);
  }

  void draw_xobject(const std::string& name) {
    const auto entry = xobjects.find(name);
    if (entry != xobjects.end()) {
      const std::string dict = document.load_object(entry->second).dict_text;
      // Only a Form is measured by its /BBox. A form without a readable one makes the whole glyph
      // unknown, and a missing /Matrix means identity.
      if (name_value_of_key(dict, "/Subtype") == "Form") {
        PelBox box{};
        std::string array;
        if (!number_array_value_of_key(document, dict, "/BBox", array) || !parse_rect_array(array, box)) {
          unknown = true;
          return;
        }
        PelMatrix matrix = {1, 0, 0, 1, 0, 0};
        if (number_array_value_of_key(document, dict, "/Matrix", array)) parse_matrix_array(array, matrix);
        const Affine m = {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
        paint_box(m, box[0], box[1], box[2], box[3]);
        return;
      }
    }
    // An image, or a name whose XObject is not found: it fills the unit square.
    paint_box(kIdentity, 0, 0, 1, 1);
  }

  // Each shown byte as an em-wide box from an em below the baseline to an em above it.
  void show(const std::vector<uint8_t>& bytes) {
    // Font widths and character spacing are not read. For example, size 10, Tz 50 and 3 bytes give
    // width 15, with y from rise-10 to rise+10.
    const double size = std::fabs(text.size);
    const double width = size * text.scaling * static_cast<double>(bytes.size());
    Extent shape;
    const Affine rendering = multiplied(text.matrix, state.ctm);
    shape.add_box(rendering, 0, text.rise - size, width, text.rise + size);
    painted.add(state.clipped ? intersected(shape, state.clip) : shape);
    advance_text(width);
  }

  void advance_text(double by) {
    // The advance runs along the text x axis, which is the first row of the text matrix.
    text.matrix[4] += by * text.matrix[0];
    text.matrix[5] += by * text.matrix[1];
  }

  void move_line(double tx, double ty) {
    // Td translates the line matrix in text space, and the text matrix restarts from it.
    text.line = multiplied({1, 0, 0, 1, tx, ty}, text.line);
    text.matrix = text.line;
  }

  void run(std::string_view op);
};

void ProcedureReader::run(std::string_view op) {
  const size_t n = numbers.size();
  // last(k) is the k-th number from the end. Each branch checks n >= k before calling it, and
  // operands that are not numbers are skipped in this count.
  auto last = [&](size_t k) { return numbers[n - k]; };
  if (op == "q") {
    // Too deep a nesting ends the read as unknown instead of dropping the save.
    if (saved.size() >= kType3InkMaxSaveDepth) {
      unknown = true;
      return;
    }
    saved.push_back(state);
  } else if (op == "Q") {
    // A Q with no matching q is ignored.
    if (!saved.empty()) {
      state = saved.back();
      saved.pop_back();
    }
  } else if (op == "cm" && n >= 6) {
    state.ctm = multiplied({last(6), last(5), last(4), last(3), last(2), last(1)}, state.ctm);
  } else if (op == "w" && n >= 1) {
    state.line_width = std::fabs(last(1));
  } else if (op == "m" && n >= 2) {
    point(last(2), last(1), false);
  } else if ((op == "l" && n >= 2) || (op == "c" && n >= 6) || ((op == "v" || op == "y") && n >= 4)) {
    const size_t count = op == "l" ? 2 : op == "c" ? 6 : 4;
    // Bézier control points are included. A curve stays inside the hull of its control points, so
    // the box still bounds it. The loop takes k = 6, 4, 2 for `c`.
    for (size_t k = count; k >= 2; k -= 2) point(last(k), last(k - 1), true);
  } else if (op == "re" && n >= 4) {
    const double x = last(4), y = last(3), w = last(2), h = last(1);
    // All four corners are added, so a negative width or height is still bounded.
    point(x, y, true);
    point(x + w, y + h, true);
    point(x + w, y, true);
    point(x, y + h, true);
  } else if (op == "f" || op == "F" || op == "f*") {
    paint(true, false);
  } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
    paint(true, true);
  } else if (op == "S" || op == "s") {
    paint(false, true);
  } else if (op == "n") {
    end_path();
  } else if (op == "W" || op == "W*") {
    clip_pending = true;
  } else if (op == "sh") {
    // A shading fills the whole clip. With no clip its extent is unbounded, so it makes the glyph
    // unknown.
    if (state.clipped) painted.add(state.clip);
    else unknown = true;
  } else if (op == "Do") {
    // Only a name as the last operand names the XObject to draw.
    if (!operands.empty() && operands.back().type == kContentName) draw_xobject(operands.back().name);
  } else if (op == "d1" && n >= 6) {
    // A box of no area declares nothing.
    if (last(4) != last(2) && last(3) != last(1)) {
      // The operands are wx wy llx lly urx ury, so last(4) through last(1) are the corners.
      declared.add(last(4), last(3));
      declared.add(last(2), last(1));
    }
  } else if (op == "BT") {
    // BT resets only the two matrices; size, scaling, leading and rise carry over.
    text.matrix = text.line = kIdentity;
  } else if (op == "Tf" && n >= 1) {
    text.size = last(1);
  } else if (op == "Tz" && n >= 1) {
    // Tz is a percentage, so 100 means unscaled.
    text.scaling = last(1) / 100.0;
  } else if (op == "Ts" && n >= 1) {
    text.rise = last(1);
  } else if (op == "TL" && n >= 1) {
    text.leading = last(1);
  } else if (op == "Tm" && n >= 6) {
    text.matrix = text.line = {last(6), last(5), last(4), last(3), last(2), last(1)};
  } else if ((op == "Td" || op == "TD") && n >= 2) {
    // TD also sets the leading to minus its ty.
    if (op == "TD") text.leading = -last(1);
    move_line(last(2), last(1));
  } else if (op == "T*") {
    move_line(0, -text.leading);
  } else if (op == "Tj" || op == "'" || op == "\"") {
    // ' and " first move to the next line. For ", the string is the last operand, after its two
    // spacings.
    if (op != "Tj") move_line(0, -text.leading);
    if (!strings.empty()) show(*strings.back());
  } else if (op == "TJ") {
    if (!operands.empty() && operands.back().type == kContentArray) {
      for (const PelContentValue& item : operands.back().items) {
        if (item.type == kContentString) show(item.bytes);
        if (item.type == kContentNumber)
          advance_text(-item.number / 1000.0 * text.size * text.scaling);
      }
    }
  }
}

// Runs of regular bytes make up an operator token.
bool regular(uint8_t byte) { return !is_pdf_whitespace(byte) && !is_pdf_delimiter(byte); }

}  // namespace

PelGlyphInk type3_procedure_ink(PelPdfDocument& document, std::span<const uint8_t> content,
                                const std::map<std::string, int32_t>& xobjects) {
  if (content.size() > kType3InkMaxProcedureBytes) return {};
  // Apart from the two references, every member is initialized to its default.
  ProcedureReader reader{document, xobjects, {}, {}, {}, {}, false, false, {}, {}, false, {}, {}, {}};
  size_t position = 0;
  int64_t operators = 0;
  while (position < content.size() && !reader.unknown) {
    skip_content_space_and_comments(content, position);
    if (position >= content.size()) break;
    PelContentValue value;
    // When no value can be read at this position, an operator token or a stray byte starts here.
    if (read_content_value(content, position, value)) {
      reader.operands.push_back(std::move(value));
      continue;
    }
    const size_t start = position;
    while (position < content.size() && regular(content[position])) ++position;
    if (position == start) {
      // Skipping the byte keeps the loop moving past a delimiter that starts no value.
      ++position;  // a stray delimiter
      continue;
    }
    if (++operators > kType3InkMaxOperators) return {};
    const std::string_view op = as_text(content.subspan(start, position - start));
    // Numbers and strings are rebuilt for each operator. The string pointers point into `operands`
    // and stay valid until it is cleared below.
    reader.numbers.clear();
    reader.strings.clear();
    for (const PelContentValue& operand : reader.operands) {
      if (operand.type == kContentNumber) reader.numbers.push_back(operand.number);
      if (operand.type == kContentString) reader.strings.push_back(&operand.bytes);
    }
    // The inline image's dictionary and data are skipped, and it fills the unit square through the
    // CTM.
    if (op == "BI") {
      skip_inline_image_dict(content, position);
      reader.paint_box(kIdentity, 0, 0, 1, 1);
    } else {
      reader.run(op);
    }
    reader.operands.clear();
  }
  if (reader.unknown) return {};
  Extent ink = reader.painted;
  // The d1 box is joined in as well, since renderers do not clip a glyph to it.
  ink.add(reader.declared);
  // Blank means nothing was painted and no d1 box had area.
  if (!ink.any) return {PelInkKind::blank, {}};
  return {PelInkKind::box,
          {static_cast<float>(ink.x0), static_cast<float>(ink.y0), static_cast<float>(ink.x1),
           static_cast<float>(ink.y1)}};
}

}  // namespace PelExtract
