/*
 * Geometry for tiling patterns. Boxes are mapped through matrices, and a matrix is inverted in
 * double precision. A path's points are bounded under a CTM. The number of pattern cells covering
 * an area is estimated by mapping the area into pattern space and dividing by the steps.
 * Non-finite points are dropped and doubles are clamped to the float range, so results stay finite
 * floats.
 */
#include "extract/pattern_tiles.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <vector>

#include "pdf/content_operands.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// This is the cap that pattern_tiles returns when the count is too large or not finite.
constexpr int64_t kTilesCeiling = INT64_MAX / 2;

// A double as a float, held within the float's range (a cast beyond it is undefined).
float as_float(double value) {
  // For example, 1e39 becomes FLT_MAX rather than infinity.
  return static_cast<float>(std::clamp(value, double{-FLT_MAX}, double{FLT_MAX}));
}

bool is_path_operator(std::string_view name) {
  return name == "m" || name == "l" || name == "c" || name == "v" || name == "y" || name == "re";
}

void include_point(PelBox& box, bool& any, float x, float y) {
  // Non-finite points are skipped, and the first finite point starts the box.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  if (!any) {
    box = {x, y, x, y};
    any = true;
    return;
  }
  box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
}

}  // namespace

PelBox mapped_box(const PelBox& box, const PelMatrix& m) {
  // All four corners are mapped, because a rotation or skew can move any corner to an extreme.
  const float xs[4] = {box[0], box[0], box[2], box[2]};
  const float ys[4] = {box[1], box[3], box[1], box[3]};
  PelBox result{};
  bool any = false;
  for (int i = 0; i < 4; ++i)
    include_point(result, any, m[0] * xs[i] + m[2] * ys[i] + m[4],
                  m[1] * xs[i] + m[3] * ys[i] + m[5]);
  // If no corner maps to finite values, the result is the zero box.
  return result;
}

bool inverse_matrix(const PelMatrix& m, PelMatrix& inverse) {
  // For example, [2,0,0,2,0,0] has det 4, and its inverse is [0.5,0,0,0.5,0,0].
  const double det = double{m[0]} * m[3] - double{m[1]} * m[2];
  if (det == 0 || !std::isfinite(det)) return false;
  inverse = {as_float(m[3] / det),
             as_float(-m[1] / det),
             as_float(-m[2] / det),
             as_float(m[0] / det),
             as_float((double{m[2]} * m[5] - double{m[3]} * m[4]) / det),
             as_float((double{m[1]} * m[4] - double{m[0]} * m[5]) / det)};
  return std::all_of(inverse.begin(), inverse.end(), [](float v) { return std::isfinite(v); });
}

bool path_box(std::span<const uint8_t> path, const PelMatrix& ctm, PelBox& box) {
  bool any = false;
  std::vector<double> numbers;
  size_t position = 0;
  while (true) {
    skip_content_space_and_comments(path, position);
    if (position >= path.size()) break;
    const size_t begin = position;
    PelContentValue value;
    if (read_content_value(path, position, value)) {
      // Non-number operands are read but not collected.
      if (value.type == kContentNumber) numbers.push_back(value.number);
      continue;
    }
    // After a failed read, the operator name is read again from its first byte.
    position = begin;
    while (position < path.size() && !is_pdf_whitespace(path[position]) &&
           !is_pdf_delimiter(path[position]))
      ++position;
    // A lone delimiter advances one byte, so the loop always makes progress.
    if (position == begin) ++position;
    const std::string_view name(reinterpret_cast<const char*>(path.data()) + begin,
                                position - begin);
    if (is_path_operator(name)) {
      // "10 20 30 40 re" bounds (10,20)–(40,60) before the CTM. The mapped box's two corners are
      // what get added.
      if (name == "re" && numbers.size() >= 4) {
        const size_t at = numbers.size() - 4;
        const PelBox rect{as_float(numbers[at]), as_float(numbers[at + 1]),
                          as_float(numbers[at] + numbers[at + 2]),
                          as_float(numbers[at + 1] + numbers[at + 3])};
        const PelBox mapped = mapped_box(rect, ctm);
        include_point(box, any, mapped[0], mapped[1]);
        include_point(box, any, mapped[2], mapped[3]);
      } else {
        // Numbers are read as x,y pairs, so a curve's control points count too. A trailing odd
        // number is ignored.
        for (size_t i = 0; i + 1 < numbers.size(); i += 2) {
          const float x = as_float(numbers[i]), y = as_float(numbers[i + 1]);
          include_point(box, any, ctm[0] * x + ctm[2] * y + ctm[4],
                        ctm[1] * x + ctm[3] * y + ctm[5]);
        }
      }
    }
    // Numbers are cleared after every operator, so a path operator sees only the numbers since the
    // one before it.
    numbers.clear();
  }
  return any;
}

int64_t pattern_tiles(const PelBox& area, const PelMatrix& pattern_to_page, double x_step,
                      double y_step) {
  x_step = std::fabs(x_step);
  y_step = std::fabs(y_step);
  // A zero, NaN or infinite step gives 0 tiles.
  if (!(x_step > 0) || !(y_step > 0) || !std::isfinite(x_step) || !std::isfinite(y_step))
    return 0;
  PelMatrix to_pattern;
  // A singular pattern matrix is counted as one tile.
  if (!inverse_matrix(pattern_to_page, to_pattern)) return 1;
  const PelBox cells = mapped_box(area, to_pattern);
  // One more cell on each side: a cell reaches into the area from beyond its edge.
  const double columns = std::floor((double{cells[2]} - cells[0]) / x_step) + 2;
  const double rows = std::floor((double{cells[3]} - cells[1]) / y_step) + 2;
  const double tiles = columns * rows;
  if (!std::isfinite(tiles) || tiles >= static_cast<double>(kTilesCeiling)) return kTilesCeiling;
  // The result is at least one tile.
  return std::max<int64_t>(1, static_cast<int64_t>(tiles));
}

}  // namespace PelExtract
