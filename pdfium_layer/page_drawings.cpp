#include "pdfium_layer/page_drawings.h"

#include <algorithm>

#include "pdfium_layer/pdfium_handles.h"
#include "pdfium_layer/pdfium_startup.h"

namespace PelPdfium {

namespace {

int32_t known_style_value(int value) { return value == 1 || value == 2 ? value : 0; }

struct PagePoint {
  float x, y;
};

// Segment points are in the path's own space: the object matrix takes them to page space
// before y is measured from the page top.
PagePoint to_page_point(const FS_MATRIX& m, float x, float y, float page_height) {
  return {m.a * x + m.c * y + m.e, page_height - (m.b * x + m.d * y + m.f)};
}

std::vector<PathItem> read_path_items(FPDF_PAGEOBJECT object, const FS_MATRIX& matrix,
                                      float page_height) {
  std::vector<PathItem> items;
  const int count = fpdf().FPDFPath_CountSegments(object);
  std::vector<PagePoint> curve;
  for (int index = 0; index < count; ++index) {
    FPDF_PATHSEGMENT segment = fpdf().FPDFPath_GetPathSegment(object, index);
    if (!segment) continue;
    float x = 0, y = 0;
    if (!fpdf().FPDFPathSegment_GetPoint(segment, &x, &y)) continue;
    const PagePoint point = to_page_point(matrix, x, y, page_height);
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
    if (fpdf().FPDFPathSegment_GetClose(segment)) {
      PathItem item;
      item.cmd = kPathClose;
      items.push_back(item);
      curve.clear();
    }
  }
  return items;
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

DrawingColor rgba_to_drawing_color(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  DrawingColor color;
  color.components = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                      static_cast<float>(b) / 255.0f};
  color.alpha = static_cast<float>(a) / 255.0f;
  return color;
}

StrokeStyle read_stroke_style(FPDF_PAGEOBJECT object) {
  StrokeStyle style;
  float width = 0;
  if (fpdf().FPDFPageObj_GetStrokeWidth(object, &width)) style.line_width = width;
  const int32_t cap = known_style_value(fpdf().FPDFPageObj_GetLineCap(object));
  style.start_cap = style.dash_cap = style.end_cap = cap;
  style.line_join = known_style_value(fpdf().FPDFPageObj_GetLineJoin(object));
  float phase = 0;
  if (fpdf().FPDFPageObj_GetDashPhase(object, &phase)) style.dash_phase = phase;
  const int dash_count = fpdf().FPDFPageObj_GetDashCount(object);
  if (dash_count > 0) {
    style.dashes.assign(static_cast<size_t>(dash_count), 0.0f);
    if (!fpdf().FPDFPageObj_GetDashArray(object, style.dashes.data(), style.dashes.size()))
      style.dashes.clear();
  }
  return style;
}

std::vector<DrawingRecord> extract_page_drawings(FPDF_PAGE page) {
  std::vector<DrawingRecord> records;
  if (!page) return records;
  const float page_height = fpdf().FPDF_GetPageHeightF(page);
  const int count = fpdf().FPDFPage_CountObjects(page);
  records.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int index = 0; index < count; ++index) {
    FPDF_PAGEOBJECT object = fpdf().FPDFPage_GetObject(page, index);
    if (!object || fpdf().FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_PATH) continue;
    float left = 0, bottom = 0, right = 0, top = 0;
    if (!fpdf().FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top)) continue;
    const std::array<float, 4> clip{left, std::min(page_height - top, page_height - bottom), right,
                                    std::max(page_height - top, page_height - bottom)};

    FS_MATRIX matrix{1, 0, 0, 1, 0, 0};
    if (!fpdf().FPDFPageObj_GetMatrix(object, &matrix)) matrix = FS_MATRIX{1, 0, 0, 1, 0, 0};
    const std::vector<PathItem> items = read_path_items(object, matrix, page_height);
    const std::array<float, 6> ctm{matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};

    int fill_mode = 0;
    FPDF_BOOL stroked = 0;
    fpdf().FPDFPath_GetDrawMode(object, &fill_mode, &stroked);
    unsigned int fr = 0, fg = 0, fb = 0, fa = 0;
    const bool has_fill = fpdf().FPDFPageObj_GetFillColor(object, &fr, &fg, &fb, &fa);
    unsigned int sr = 0, sg = 0, sb = 0, sa = 0;
    const bool has_stroke = fpdf().FPDFPageObj_GetStrokeColor(object, &sr, &sg, &sb, &sa);

    if (fill_mode != FPDF_FILLMODE_NONE && has_fill && fa != 0) {
      DrawingRecord record;
      record.type = "fill";
      record.items = items;
      record.ctm = ctm;
      record.fill = rgba_to_drawing_color(fr, fg, fb, fa);
      record.clip = clip;
      records.push_back(std::move(record));
    }
    if (stroked && has_stroke && sa != 0) {
      DrawingRecord record;
      record.type = "stroke";
      record.items = items;
      record.ctm = ctm;
      record.stroke = rgba_to_drawing_color(sr, sg, sb, sa);
      record.style = read_stroke_style(object);
      record.clip = clip;
      records.push_back(std::move(record));
    }
  }
  return records;
}

std::vector<DrawingRecord> load_page_drawings(const std::string& path,
                                              std::span<const uint8_t> bytes, int32_t page_index) {
  const auto lock = lock_pdfium();
  if (!ensure_pdfium_started()) return {};
  PdfiumDocument document = open_document_from_source(path, bytes);
  if (!document) return {};
  if (page_index < 0 || page_index >= fpdf().FPDF_GetPageCount(document.get())) return {};
  PdfiumPage page(fpdf().FPDF_LoadPage(document.get(), page_index));
  if (!page) return {};
  return extract_page_drawings(page.get());
}

}  // namespace PelPdfium

