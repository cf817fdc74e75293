// The page display matrix: from PDF user space (y up) to display space (origin at the top left
// of the visible page, y down, /Rotate applied), and the box, point and direction transforms the
// page outputs use with it.
#pragma once

#include <cstdint>

#include "extract/page_box.h"
#include "extract/text_page.h"
#include "extract/text_page_builder.h"
#include "pdf/dict_text.h"

namespace PelPython {

using PelExtract::PelBox;
using PelExtract::PelMatrix;
using PelExtract::PelPoint;
// The box of a quad: minimum and maximum of its corners.
using PelExtract::quad_bbox;

// /Rotate of any 32-bit value reduced to 0..359.
std::int32_t normalized_rotation(std::int32_t rotate);

// Clockwise quarter turns (0 to 3) the page is shown at: /Rotate normalised and snapped to the
// nearest multiple of 90, halves upwards.
std::int32_t display_quarter_turns(std::int32_t rotate);

PelMatrix page_display_matrix(const PelBox& media_box, const PelBox& crop_box,
                              std::int32_t rotate);

PelMatrix page_display_matrix(const PelExtract::PelPageBox& box);

// The matrix of the box record a text page carries.
PelMatrix page_display_matrix(const PelExtract::PelTextPage& page);

// The axis-aligned box of the box's four corners after the matrix.
PelBox transform_rect_bbox(const PelBox& box, const PelMatrix& m);

inline PelPoint transform_point(const PelPoint& p, const PelMatrix& m) {
  return {m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5]};
}

// The point (dx, dy) through the matrix minus the origin through it: the linear part, not
// renormalised.
inline PelPoint transform_direction(const PelPoint& d, const PelMatrix& m) {
  const PelPoint moved = transform_point(d, m);
  const PelPoint origin = transform_point({0.0f, 0.0f}, m);
  return {moved[0] - origin[0], moved[1] - origin[1]};
}

// Width and height of the crop box as displayed, each at least 0 (0 when not a number).
PelPoint displayed_page_size(const PelBox& crop_box, const PelMatrix& m);

}  // namespace PelPython
