// The vector paths of a page as pdfium sees them: one record per fill and per stroke of every
// path object, with points and bounds in page user space, y measured down from the page top.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdfium_layer/fpdf_api.h"

namespace PelPdfium {

enum PathCommand : int32_t {
  kPathMoveTo = 0,
  kPathLineTo = 1,
  kPathCurveTo = 3,
  kPathClose = 4,
};

struct PathItem {
  int32_t cmd = kPathMoveTo;
  // Up to three points x, y: one for move and line, control points and end point for a curve.
  std::array<float, 6> pts{};
};

struct DrawingColor {
  std::vector<float> components;  // r, g, b in 0..1; empty when the record has no such colour
  float alpha = 1.0f;
};

struct StrokeStyle {
  float line_width = 1.0f;
  int32_t start_cap = 0;
  int32_t dash_cap = 0;
  int32_t end_cap = 0;
  int32_t line_join = 0;
  float miter_limit = 10.0f;
  float dash_phase = 0.0f;
  std::vector<float> dashes;
};

struct DrawingRecord {
  std::string type;  // "fill" or "stroke"
  std::vector<PathItem> items;
  std::array<float, 6> ctm{1, 0, 0, 1, 0, 0};
  DrawingColor fill;
  DrawingColor stroke;
  StrokeStyle style;
  std::array<float, 4> clip{};  // the object's bounds: x0, y0, x1, y1
};

// Number of points a path command carries.
int path_command_point_count(int32_t cmd);

DrawingColor rgba_to_drawing_color(uint32_t r, uint32_t g, uint32_t b, uint32_t a);

StrokeStyle read_stroke_style(FPDF_PAGEOBJECT object);

// Records of the path objects on an open page, in page-object order; empty for no page.
std::vector<DrawingRecord> extract_page_drawings(FPDF_PAGE page);

// Opens the document given by `path` and `bytes` (see open_document_from_source), reads the
// drawings of page `page_index` and closes what it opened. Empty when the document or the page
// cannot be loaded.
std::vector<DrawingRecord> load_page_drawings(const std::string& path,
                                              std::span<const uint8_t> bytes, int32_t page_index);

}  // namespace PelPdfium
