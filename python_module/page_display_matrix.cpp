/*
 * Builds the matrix from PDF user space to display space: /Rotate is snapped to a quarter turn,
 * the media and crop boxes are intersected into the visible area, and a rotation with a y flip is
 * followed by a shift that puts that area's top left at the origin. The other functions send boxes
 * and the crop box through that matrix.
 */
#include "python_module/page_display_matrix.h"

#include <algorithm>
#include <cmath>

namespace PelPython {

namespace {

constexpr float kPi = 3.1415927f;
// A visible area thinner than this in either direction is taken as the unit square.
constexpr float kMinimumVisibleExtent = 1.0f;

PelBox normalized_box(const PelBox& b) {
  return {std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]), std::max(b[1], b[3])};
}

}  // namespace

// C++ % keeps the sign of the dividend, so -90 % 360 is -90, and the correction below turns it
// into 270.
std::int32_t normalized_rotation(std::int32_t rotate) {
  // 64-bit, so that negating INT_MIN cannot overflow.
  std::int64_t r = static_cast<std::int64_t>(rotate) % 360;
  if (r < 0) r += 360;
  return static_cast<std::int32_t>(r);
}

std::int32_t display_quarter_turns(std::int32_t rotate) {
  // Adding 45 before the integer division rounds to the nearest quarter: 44 gives 0, 45 gives 1,
  // and 350 gives 395 / 90 = 4, which % 4 wraps to 0.
  return (normalized_rotation(rotate) + 45) / 90 % 4;
}

PelMatrix page_display_matrix(const PelBox& media_box, const PelBox& crop_box,
                              std::int32_t rotate) {
  const std::int32_t q = display_quarter_turns(rotate) * 90;
  const float theta = -static_cast<float>(q) * kPi / 180.0f;
  const float s = std::sin(theta);
  const float c = std::cos(theta);

  const PelBox media = normalized_box(media_box);
  const PelBox crop = normalized_box(crop_box);
  // Both boxes are normalised first, so the intersection works whichever corners they were given
  // with.
  PelBox visible{std::max(media[0], crop[0]), std::max(media[1], crop[1]),
                 std::min(media[2], crop[2]), std::min(media[3], crop[3])};
  if (visible[0] > visible[2] || visible[1] > visible[3]) visible = {0.0f, 0.0f, 0.0f, 0.0f};
  if (visible[2] - visible[0] < kMinimumVisibleExtent ||
      visible[3] - visible[1] < kMinimumVisibleExtent) {
    visible = {0.0f, 0.0f, 1.0f, 1.0f};
  }
  // At 0 degrees this is {1, 0, 0, -1}: x is kept and y flipped. For a visible area of 0,0,612,792
  // the image spans y from -792 to 0, so the shift is (0, 792) and the point (0, 792) lands on (0,
  // 0).
  const PelMatrix rotation{c, -s, -s, -c, 0.0f, 0.0f};
  const PelBox b = transform_rect_bbox(visible, rotation);
  return {c, -s, -s, -c, -b[0], -b[1]};
}

PelMatrix page_display_matrix(const PelExtract::PelPageBox& box) {
  return page_display_matrix(box.media_box, box.crop_box, box.rotate);
}

PelMatrix page_display_matrix(const PelExtract::PelTextPage& page) {
  return page_display_matrix(page.media_box, page.crop_box, page.rotate);
}

PelBox transform_rect_bbox(const PelBox& box, const PelMatrix& m) {
  // All four corners are needed because under a quarter turn or a flip any corner can become the
  // minimum or the maximum.
  const PelPoint corners[4] = {transform_point({box[0], box[1]}, m),
                               transform_point({box[2], box[1]}, m),
                               transform_point({box[0], box[3]}, m),
                               transform_point({box[2], box[3]}, m)};
  PelBox out{corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
  for (const PelPoint& p : corners) {
    out[0] = std::min(out[0], p[0]);
    out[1] = std::min(out[1], p[1]);
    out[2] = std::max(out[2], p[0]);
    out[3] = std::max(out[3], p[1]);
  }
  return out;
}

PelPoint displayed_page_size(const PelBox& crop_box, const PelMatrix& m) {
  const PelBox w = transform_rect_bbox(crop_box, m);
  const float width = w[2] - w[0];
  const float height = w[3] - w[1];
  // `> 0` is false for NaN, which therefore gives 0.
  return {width > 0.0f ? width : 0.0f, height > 0.0f ? height : 0.0f};
}

}  // namespace PelPython
