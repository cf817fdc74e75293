#include "python_module/drawings_list.h"

#include <stdexcept>
#include <string>

#include "pdfium_layer/pdfium_handles.h"
#include "python_module/render_page_body.h"

namespace py = pybind11;

namespace PelPython {

namespace {

py::dict color_dict(const PelPdfium::DrawingColor& color) {
  py::list components;
  for (float component : color.components) components.append(component);
  py::dict result;
  result["components"] = components;
  result["alpha"] = color.alpha;
  return result;
}

py::list path_list(const std::vector<PelPdfium::PathItem>& items) {
  py::list path;
  for (const PelPdfium::PathItem& item : items) {
    py::list points;
    const int count = PelPdfium::path_command_point_count(item.cmd);
    for (int i = 0; i < count; ++i)
      points.append(py::make_tuple(item.pts[2 * i], item.pts[2 * i + 1]));
    py::dict entry;
    entry["cmd"] = item.cmd;
    entry["pts"] = points;
    path.append(entry);
  }
  return path;
}

py::dict stroke_dict(const PelPdfium::StrokeStyle& style) {
  py::list dashes;
  for (float dash : style.dashes) dashes.append(dash);
  py::dict result;
  result["line_width"] = style.line_width;
  result["start_cap"] = style.start_cap;
  result["dash_cap"] = style.dash_cap;
  result["end_cap"] = style.end_cap;
  result["line_join"] = style.line_join;
  result["miter_limit"] = style.miter_limit;
  result["dash_phase"] = style.dash_phase;
  result["dashes"] = dashes;
  return result;
}

}  // namespace

py::list drawing_records_to_list(std::vector<PelPdfium::DrawingRecord>& records) {
  py::list result;
  for (PelPdfium::DrawingRecord& record : records) {
    py::dict entry;
    entry["type"] = record.type;
    entry["scissor_clip"] =
        py::make_tuple(record.clip[0], record.clip[1], record.clip[2], record.clip[3]);
    if (!record.fill.components.empty()) entry["fill_color"] = color_dict(record.fill);
    if (!record.stroke.components.empty()) entry["stroke_color"] = color_dict(record.stroke);
    entry["ctm"] = py::make_tuple(record.ctm[0], record.ctm[1], record.ctm[2], record.ctm[3],
                                  record.ctm[4], record.ctm[5]);
    entry["path"] = path_list(record.items);
    std::vector<PelPdfium::PathItem>().swap(record.items);
    if (record.type == "stroke") entry["stroke"] = stroke_dict(record.style);
    result.append(entry);
  }
  return result;
}

py::list build_drawings_list(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                             int32_t page_index) {
  std::vector<PelPdfium::DrawingRecord> records;
  bool within_budget = true;
  {
    py::gil_scoped_release release;
    within_budget = page_drawing_within_budget(*doc, page_index);
    if (within_budget) {
      records = PelPdfium::load_page_drawings(PelPdfium::kMemoryDocumentPath, document_bytes(*doc),
                                              page_index);
    }
  }
  if (!within_budget) throw std::runtime_error("get_drawings failed: " + std::string(kPageOverBudget));
  return drawing_records_to_list(records);
}

}  // namespace PelPython
