#pragma once
// How many cells of a tiling pattern a renderer draws to fill an area: the area's bounding box
// taken into pattern space and divided by the steps, as pdfium lays out its tiles.

#include <cstdint>
#include <span>

#include "pdf/dict_text.h"

namespace PelExtract {

// The box of the points that the path operators in `path` (m l c v y re and their operands)
// name, mapped by `ctm`; false when the path names no point.
bool path_box(std::span<const uint8_t> path, const PelMatrix& ctm, PelBox& box);

// The box of `box` mapped by `m`.
PelBox mapped_box(const PelBox& box, const PelMatrix& m);

// The inverse of `m`; false for a matrix without one.
bool inverse_matrix(const PelMatrix& m, PelMatrix& inverse);

// Cells of steps `x_step`, `y_step` (pattern space) that cover `area` (the page's default space)
// when `pattern_to_page` maps pattern space there: 0 for steps a renderer refuses, saturating
// at INT64_MAX / 2.
int64_t pattern_tiles(const PelBox& area, const PelMatrix& pattern_to_page, double x_step,
                      double y_step);

}  // namespace PelExtract
