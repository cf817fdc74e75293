/*
 * Reads each path object of a pdfium page into fill and stroke records in display space, under the
 * page budgets of pdf/limits.h. extract_page_drawings first counts the paths and refuses the whole
 * page above the path cap. For each path it then builds the segment list once (read_path_items)
 * and copies it into a fill record and a stroke record. Stroke style is read through one
 * PageDashArrays per page, which shares equal dash arrays and stops the page once its dash budget
 * is passed. apply_path_paints marks pattern paints last. load_page_drawings holds the pdfium lock
 * and starts the library before the held document and page are opened.
 */
#include "pdfium_layer/page_drawings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "pdf/limits.h"
#include "pdfium_layer/pdfium_handles.h"
#include "pdfium_layer/pdfium_startup.h"

namespace PelPdfium {

namespace {

// Any value other than 1 or 2, a negative one included, becomes 0.
int32_t known_style_value(int value) { return value == 1 || value == 2 ? value : 0; }

struct PagePoint {
  float x, y;
};

PagePoint transformed(const DisplayMatrix& m, float x, float y) {
  // Applies the affine matrix a, b, c, d, e, f. With the default display matrix {1, 0, 0, -1, 0,
  // 100}, the point (10, 20) becomes (10, 80).
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

// Segment points are in the path's own space: the object matrix takes them to page space, the
// display matrix from there to the page as shown.
PagePoint to_display_point(const FS_MATRIX& m, float x, float y, const DisplayMatrix& display) {
  return transformed(display, m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f);
}

// The box of the page-space box's four corners in display space.
std::array<float, 4> display_box(float left, float bottom, float right, float top,
                                 const DisplayMatrix& display) {
  const PagePoint corners[4] = {transformed(display, left, bottom),
                                transformed(display, right, bottom),
                                transformed(display, left, top), transformed(display, right, top)};
  // Starts from the first corner so min and max need no sentinel. All four corners are taken
  // because a rotating display matrix can make any of them the extreme.
  std::array<float, 4> box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const PagePoint& corner : corners) {
    box[0] = std::min(box[0], corner.x);
    box[1] = std::min(box[1], corner.y);
    box[2] = std::max(box[2], corner.x);
    box[3] = std::max(box[3], corner.y);
  }
  return box;
}

// The array kept for these values (compared bit for bit), or a new one kept when the budget
// allows.
DashArray shared_dash_array(const std::vector<float>& values, PageDashArrays& dashes) {
  // The key is the floats' raw bytes, so -0.0 and 0.0 count as different arrays.
  const std::string_view bits(reinterpret_cast<const char*>(values.data()),
                              values.size() * sizeof(float));
  std::vector<DashArray>& same_hash = dashes.by_hash[std::hash<std::string_view>{}(bits)];
  for (const DashArray& known : same_hash) {
    // One hash bucket can hold different arrays; the size check and memcmp keep only an exact
    // match.
    if (known->size() == values.size() &&
        std::memcmp(known->data(), values.data(), bits.size()) == 0) {
      return known;
    }
  }
  const auto count = static_cast<int64_t>(values.size());
  // Only newly kept elements count against this budget, and a reused array costs nothing. Passing
  // the budget lowers within_budget, which makes extract_page_drawings refuse the whole page.
  if (dashes.elements_kept + count > PelExtract::kDrawingsMaxDashElementsKept) {
    dashes.within_budget = false;
    return nullptr;
  }
  dashes.elements_kept += count;
  same_hash.push_back(std::make_shared<const std::vector<float>>(values));
  return same_hash.back();
}

std::vector<PathItem> read_path_items(FPDF_PAGEOBJECT object, const FS_MATRIX& matrix,
                                      const DisplayMatrix& display) {
  std::vector<PathItem> items;
  const int count = fpdf().FPDFPath_CountSegments(object);
  // Gathers Bezier points until three make one curve item. A move, a line, another segment kind or
  // a close drops a partial curve.
  std::vector<PagePoint> curve;
  for (int index = 0; index < count; ++index) {
    FPDF_PATHSEGMENT segment = fpdf().FPDFPath_GetPathSegment(object, index);
    if (!segment) continue;
    float x = 0, y = 0;
    // A segment whose point cannot be read is skipped, along with its close flag.
    if (!fpdf().FPDFPathSegment_GetPoint(segment, &x, &y)) continue;
    const PagePoint point = to_display_point(matrix, x, y, display);
    switch (fpdf().FPDFPathSegment_GetType(segment)) {
      case FPDF_SEGMENT_MOVETO:
      case FPDF_SEGMENT_LINETO: {
        curve.clear();
        PathItem item;
        item.cmd = fpdf().FPDFPathSegment_GetType(segment) == FPDF_SEGMENT_MOVETO ? kPathMoveTo
                                                                           : kPathLineTo;
        item.pts[0] = point.x;
        item.pts[1] = point.y;
        items.push_back(item);
        break;
      }
      case FPDF_SEGMENT_BEZIERTO:
        curve.push_back(point);
        if (curve.size() == 3) {
          PathItem item;
          item.cmd = kPathCurveTo;
          for (size_t i = 0; i < 3; ++i) {
            item.pts[2 * i] = curve[i].x;
            item.pts[2 * i + 1] = curve[i].y;
          }
          items.push_back(item);
          curve.clear();
        }
        break;
      default:
        curve.clear();
        break;
    }
    // The close flag belongs to the segment itself, so the close item follows that segment's move,
    // line or completed curve.
    if (fpdf().FPDFPathSegment_GetClose(segment)) {
      PathItem item;
      item.cmd = kPathClose;
      items.push_back(item);
      curve.clear();
    }
  }
  return items;
}

// What pdfium reports for a paint with a pattern: white for a shading or an uncoloured tiling
// pattern, grey 191 for a coloured tiling pattern, as rgba_to_drawing_color gives them (each
// 8-bit value maps to a float of its own).
bool is_pattern_placeholder(const DrawingColor& color) {
  // Exact float equality holds because rgba_to_drawing_color always divides the same byte the same
  // way: 255 gives 1.0f and 191 gives 191/255.
  const auto all = [&](float value) {
    return color.components.size() == 3 &&
           std::all_of(color.components.begin(), color.components.end(),
                       [&](float component) { return component == value; });
  };
  return all(1.0f) || all(191.0f / 255.0f);
}

// No records: the page passed the budget of what is listed.
PageDrawings over_budget() {
  PageDrawings drawings;
  drawings.within_budget = false;
  return drawings;
}

// A first pass over the objects, so the path cap is checked before any record is built.
int count_path_objects(FPDF_PAGE page, int count) {
  int paths = 0;
  for (int index = 0; index < count; ++index) {
    FPDF_PAGEOBJECT object = fpdf().FPDFPage_GetObject(page, index);
    if (object && fpdf().FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_PATH) ++paths;
  }
  return paths;
}


}  // namespace

int path_command_point_count(int32_t cmd) {
  switch (cmd) {
    case kPathMoveTo:
    case kPathLineTo:
      return 1;
    case kPathCurveTo:
      return 3;
    default:
      return 0;
  }
}

// Maps each 0..255 channel onto 0..1; for example, 128 gives about 0.502.
DrawingColor rgba_to_drawing_color(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  DrawingColor color;
  color.components = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                      static_cast<float>(b) / 255.0f};
  color.alpha = static_cast<float>(a) / 255.0f;
  return color;
}

StrokeStyle read_stroke_style(FPDF_PAGEOBJECT object, PageDashArrays& dashes) {
  StrokeStyle style;
  float width = 0;
  if (fpdf().FPDFPageObj_GetStrokeWidth(object, &width)) style.line_width = width;
  const int32_t cap = known_style_value(fpdf().FPDFPageObj_GetLineCap(object));
  style.start_cap = style.dash_cap = style.end_cap = cap;
  style.line_join = known_style_value(fpdf().FPDFPageObj_GetLineJoin(object));
  float phase = 0;
  if (fpdf().FPDFPageObj_GetDashPhase(object, &phase)) style.dash_phase = phase;
  const int dash_count = fpdf().FPDFPageObj_GetDashCount(object);
  // Once the flag is down, no more dashes are read; extract_page_drawings refuses the page when it
  // sees the flag.
  if (dash_count <= 0 || !dashes.within_budget) return style;
  // elements_read counts every array read, repeats included, whereas elements_kept counts only new
  // arrays.
  if (dashes.elements_read + dash_count > PelExtract::kDrawingsMaxDashElementsRead) {
    dashes.within_budget = false;
    return style;
  }
  dashes.elements_read += dash_count;
  // The scratch vector is reused from stroke to stroke; shared_dash_array copies it into a new
  // shared vector when it keeps one.
  dashes.scratch.assign(static_cast<size_t>(dash_count), 0.0f);
  if (fpdf().FPDFPageObj_GetDashArray(object, dashes.scratch.data(), dashes.scratch.size()))
    style.dashes = shared_dash_array(dashes.scratch, dashes);
  return style;
}

void apply_path_paints(PageDrawings& drawings, const PelExtract::PelPagePathPaints& paints) {
  // listed means the paints name as many paths as pdfium counted, so path_index picks each
  // record's paint. Otherwise only a page that selects patterns is guessed at, by its placeholder
  // colour, and any other page is left as it is.
  const bool listed = std::cmp_equal(paints.paths.size(), drawings.path_count);
  const bool guessed = !listed && paints.selects_patterns;
  if (!listed && !guessed) return;
  for (DrawingRecord& record : drawings.records) {
    const bool stroked = record.type == "stroke";
    DrawingColor& color = stroked ? record.stroke : record.fill;
    const bool known = listed && record.path_index >= 0 &&
                       std::cmp_less(record.path_index, paints.paths.size());
    const PelExtract::PelPathPaint paint =
        known ? paints.paths[static_cast<size_t>(record.path_index)] : PelExtract::PelPathPaint{};
    const bool pattern = stroked ? paint.stroke_pattern : paint.fill_pattern;
    if (pattern || (guessed && is_pattern_placeholder(color))) {
      color.components.clear();
      color.pattern = true;
    }
  }
}

PageDrawings extract_page_drawings(FPDF_PAGE page, const std::optional<DisplayMatrix>& display,
                                   const PelExtract::PelPagePathPaints* paints) {
  PageDrawings drawings;
  std::vector<DrawingRecord>& records = drawings.records;
  if (!page) return drawings;
  // With no display matrix given, y is flipped and shifted by the page height, so y 0 at the
  // page's bottom lands at the height.
  const DisplayMatrix to_display =
      display ? *display : DisplayMatrix{1, 0, 0, -1, 0, fpdf().FPDF_GetPageHeightF(page)};
  PageDashArrays dashes;
  const int count = fpdf().FPDFPage_CountObjects(page);
  const int paths = count_path_objects(page, count);
  // Each path listed becomes kilobytes of the caller's objects: a page of more is refused whole.
  if (paths > PelExtract::kDrawingsMaxPathsPerPage) return over_budget();
  // Only a first guess at the size: each object may give no record, one record or two.
  records.reserve(static_cast<size_t>(std::max(count, 0)));
  drawings.path_count = paths;
  size_t path_index = 0;
  for (int index = 0; index < count; ++index) {
    FPDF_PAGEOBJECT object = fpdf().FPDFPage_GetObject(page, index);
    if (!object || fpdf().FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_PATH) continue;
    // path_index counts every path object, even one whose bounds cannot be read, so it stays in
    // step with path_count and the paint list.
    const auto this_path = static_cast<int32_t>(path_index);
    ++path_index;
    float left = 0, bottom = 0, right = 0, top = 0;
    if (!fpdf().FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top)) continue;
    const std::array<float, 4> clip = display_box(left, bottom, right, top, to_display);

    FS_MATRIX matrix{1, 0, 0, 1, 0, 0};
    // A matrix that cannot be read is taken as the identity.
    if (!fpdf().FPDFPageObj_GetMatrix(object, &matrix)) matrix = FS_MATRIX{1, 0, 0, 1, 0, 0};
    const std::vector<PathItem> items = read_path_items(object, matrix, to_display);
    const std::array<float, 6> ctm{matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};

    int fill_mode = 0;
    FPDF_BOOL stroked = 0;
    fpdf().FPDFPath_GetDrawMode(object, &fill_mode, &stroked);
    unsigned int fr = 0, fg = 0, fb = 0, fa = 0;
    const bool has_fill = fpdf().FPDFPageObj_GetFillColor(object, &fr, &fg, &fb, &fa);
    unsigned int sr = 0, sg = 0, sb = 0, sa = 0;
    const bool has_stroke = fpdf().FPDFPageObj_GetStrokeColor(object, &sr, &sg, &sb, &sa);

    // A fill that has no fill mode, no readable colour or alpha 0 makes no record, but the path
    // still counts in path_count.
    if (fill_mode != FPDF_FILLMODE_NONE && has_fill && fa != 0) {
      DrawingRecord record;
      record.type = "fill";
      record.items = items;
      record.ctm = ctm;
      record.fill = rgba_to_drawing_color(fr, fg, fb, fa);
      record.clip = clip;
      record.path_index = this_path;
      records.push_back(std::move(record));
    }
    if (stroked && has_stroke && sa != 0) {
      DrawingRecord record;
      record.type = "stroke";
      record.items = items;
      record.ctm = ctm;
      record.stroke = rgba_to_drawing_color(sr, sg, sb, sa);
      record.style = read_stroke_style(object, dashes);
      record.clip = clip;
      record.path_index = this_path;
      // A passed dash budget discards all records built so far, so a page is either listed whole
      // or refused.
      if (!dashes.within_budget) return over_budget();
      records.push_back(std::move(record));
    }
  }
  // Pattern marking runs over the finished records.
  if (paints) apply_path_paints(drawings, *paints);
  return drawings;
}

namespace {

PageDrawings read_page_drawings(HeldPdfiumDocument& held, int32_t page_index,
                                const std::optional<DisplayMatrix>& display,
                                const PelExtract::PelPagePathPaints* paints) {
  PageDrawings failed;
  FPDF_DOCUMENT document = held_pdfium_document(held);
  if (!document) {
    failed.failure = "FPDF_LoadDocument failed, error=" + std::to_string(held.load_error);
    return failed;
  }
  // An index outside the document gives an empty result with no failure text, unlike a failed
  // load.
  if (page_index < 0 || page_index >= fpdf().FPDF_GetPageCount(document)) return {};
  FPDF_PAGE page = held_pdfium_page(held, page_index);
  if (!page) {
    failed.failure = "FPDF_LoadPage failed, error=" + std::to_string(fpdf().FPDF_GetLastError());
    return failed;
  }
  return extract_page_drawings(page, display, paints);
}

}  // namespace

PageDrawings load_page_drawings(HeldPdfiumDocument& held, int32_t page_index,
                                const std::optional<DisplayMatrix>& display,
                                const PelExtract::PelPagePathPaints* paints) {
  // The pdfium lock stays held for start-up and for every read of the page.
  const auto lock = lock_pdfium();
  if (!ensure_pdfium_started()) {
    PageDrawings failed;
    failed.failure = "FPDF_InitLibrary failed";
    return failed;
  }
  return read_page_drawings(held, page_index, display, paints);
}

// The held document lives only for this call. Only the records come back; the budget flag and the
// failure text are dropped.
std::vector<DrawingRecord> load_page_drawings(const std::string& path,
                                              std::span<const uint8_t> bytes, int32_t page_index) {
  HeldPdfiumDocument held(path, bytes);
  return load_page_drawings(held, page_index, std::nullopt).records;
}

}  // namespace PelPdfium
