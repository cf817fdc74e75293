// The vector paths of a page as pdfium sees them: one record per fill and per stroke of every
// path object of the page's own content, with points and bounds in display space.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/path_paint_patterns.h"
#include "pdfium_layer/fpdf_api.h"
#include "pdfium_layer/held_document.h"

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
  bool pattern = false;  // painted with a pattern: no colour of its own (components empty)
};

// A dash array, shared by every stroke of a page whose array holds the same values; null for
// none.
using DashArray = std::shared_ptr<const std::vector<float>>;

struct StrokeStyle {
  float line_width = 1.0f;  // in the path's own space: the object matrix scales it
  int32_t start_cap = 0;
  int32_t dash_cap = 0;
  int32_t end_cap = 0;
  int32_t line_join = 0;
  float miter_limit = 10.0f;
  float dash_phase = 0.0f;
  DashArray dashes;
};

struct DrawingRecord {
  std::string type;  // "fill" or "stroke"
  std::vector<PathItem> items;
  std::array<float, 6> ctm{1, 0, 0, 1, 0, 0};  // pdfium's object matrix
  DrawingColor fill;
  DrawingColor stroke;
  StrokeStyle style;
  std::array<float, 4> clip{};  // the object's bounds in display space: x0, y0, x1, y1
  int32_t path_index = 0;       // which of the page's path objects it was made of, from 0
};

// The dash arrays one page has given so far, and what reading them cost against the page's
// budget (kDrawingsMaxDashElementsRead, kDrawingsMaxDashElementsKept in pdf/limits.h).
struct PageDashArrays {
  std::unordered_map<uint64_t, std::vector<DashArray>> by_hash;
  std::vector<float> scratch;
  int64_t elements_read = 0;
  int64_t elements_kept = 0;
  bool within_budget = true;
};

// From page user space (y up) to display space (origin at the top left of the page as shown, y
// down): a, b, c, d, e, f.
using DisplayMatrix = std::array<float, 6>;

struct PageDrawings {
  std::vector<DrawingRecord> records;
  // false: the page paints more paths than are listed (kDrawingsMaxPathsPerPage), or its dash
  // arrays passed the page's budget; no records.
  bool within_budget = true;
  // The path objects of the page's own content (those too that make no record).
  int32_t path_count = 0;
  // Why pdfium could not read the document or the page ("FPDF_LoadDocument failed, error=N"),
  // empty when it could (or the index lies outside the document).
  std::string failure;
};

// Number of points a path command carries.
int path_command_point_count(int32_t cmd);

DrawingColor rgba_to_drawing_color(uint32_t r, uint32_t g, uint32_t b, uint32_t a);

// The object's stroke style, its dash array taken from (or added to) `dashes`. The dash array
// stays null when reading it would pass the budget, which `dashes` then records.
StrokeStyle read_stroke_style(FPDF_PAGEOBJECT object, PageDashArrays& dashes);

// Marks the paints of `drawings` that use a pattern, which pdfium reports with a placeholder
// colour: `paints` tells which paths paint with one (page_path_paints); when it lists another
// number of paths than pdfium has, a page that selects patterns has its placeholder-coloured
// paints taken for pattern paints. Calls no pdfium code: the module applies it to what a worker
// read while it scanned the page's content itself.
void apply_path_paints(PageDrawings& drawings, const PelExtract::PelPagePathPaints& paints);

// Records of the path objects on an open page, in page-object order, points and bounds mapped by
// `display` (absent: y measured down from the top of the page's height). Empty for no page.
// `paints`, when given, is applied (apply_path_paints).
PageDrawings extract_page_drawings(FPDF_PAGE page,
                                   const std::optional<DisplayMatrix>& display = std::nullopt,
                                   const PelExtract::PelPagePathPaints* paints = nullptr);

// The drawings of page `page_index` of the held document, loading it at the first use. Empty
// for an index outside the document, and with `failure` set when the document or the page
// cannot be loaded.
PageDrawings load_page_drawings(HeldPdfiumDocument& held, int32_t page_index,
                                const std::optional<DisplayMatrix>& display,
                                const PelExtract::PelPagePathPaints* paints = nullptr);

// The same for the document given by `path` and `bytes` (see open_document_from_source), loaded
// for this call alone, with y measured down from the top of the page's height.
std::vector<DrawingRecord> load_page_drawings(const std::string& path,
                                              std::span<const uint8_t> bytes, int32_t page_index);

}  // namespace PelPdfium
