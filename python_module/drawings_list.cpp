#include "python_module/drawings_list.h"

#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "pdf/limits.h"
#include "extract/page_box.h"
#include "pdfium_layer/pdfium_workers.h"
#include "python_module/page_display_matrix.h"
#include "python_module/pdfium_worker_errors.h"
#include "python_module/render_page_body.h"

namespace py = pybind11;

namespace PelPython {

namespace {

py::str interned(const char* text) {
  PyObject* made = PyUnicode_InternFromString(text);
  if (made == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(made);
}

// The keys and type names, made once per call: every dictionary of a result shares them rather
// than holding copies of its own (a page of many paths makes millions of dictionaries).
struct DrawingNames {
  py::str type = interned("type"), scissor_clip = interned("scissor_clip"),
          fill_color = interned("fill_color"), stroke_color = interned("stroke_color"),
          ctm = interned("ctm"), path = interned("path"), stroke = interned("stroke"),
          components = interned("components"), alpha = interned("alpha"), cmd = interned("cmd"),
          pts = interned("pts"), line_width = interned("line_width"),
          start_cap = interned("start_cap"), dash_cap = interned("dash_cap"),
          end_cap = interned("end_cap"), line_join = interned("line_join"),
          miter_limit = interned("miter_limit"), dash_phase = interned("dash_phase"),
          dashes = interned("dashes"), fill = interned("fill");
};

py::dict color_dict(const DrawingNames& names, const PelPdfium::DrawingColor& color) {
  py::list components;
  for (float component : color.components) components.append(component);
  py::dict result;
  result[names.components] = components;
  result[names.alpha] = color.alpha;
  return result;
}

py::list path_list(const DrawingNames& names, const std::vector<PelPdfium::PathItem>& items) {
  py::list path;
  for (const PelPdfium::PathItem& item : items) {
    py::list points;
    const int count = PelPdfium::path_command_point_count(item.cmd);
    for (int i = 0; i < count; ++i)
      points.append(py::make_tuple(item.pts[2 * i], item.pts[2 * i + 1]));
    py::dict entry;
    entry[names.cmd] = item.cmd;
    entry[names.pts] = points;
    path.append(entry);
  }
  return path;
}

// One Python list per dash array of the page, however many strokes use it.
using DashLists = std::unordered_map<const std::vector<float>*, py::list>;

py::list dash_list(DashLists& lists, const PelPdfium::DashArray& dashes) {
  if (!dashes) return py::list();
  auto found = lists.find(dashes.get());
  if (found != lists.end()) return found->second;
  py::list made;
  for (float dash : *dashes) made.append(dash);
  lists.emplace(dashes.get(), made);
  return made;
}

py::dict stroke_dict(const DrawingNames& names, const PelPdfium::StrokeStyle& style,
                     DashLists& dash_lists) {
  py::list dashes = dash_list(dash_lists, style.dashes);
  py::dict result;
  result[names.line_width] = style.line_width;
  result[names.start_cap] = style.start_cap;
  result[names.dash_cap] = style.dash_cap;
  result[names.end_cap] = style.end_cap;
  result[names.line_join] = style.line_join;
  result[names.miter_limit] = style.miter_limit;
  result[names.dash_phase] = style.dash_phase;
  result[names.dashes] = dashes;
  return result;
}

}  // namespace

py::list drawing_records_to_list(std::vector<PelPdfium::DrawingRecord>& records) {
  const DrawingNames names;
  DashLists dash_lists;
  py::list result;
  // Records in a row often have the same box (a fill and a stroke of one path) or matrix: they
  // share one tuple, which no caller can change.
  const PelPdfium::DrawingRecord* previous = nullptr;
  py::tuple clip;
  py::tuple ctm;
  for (PelPdfium::DrawingRecord& record : records) {
    const bool stroked = record.type == "stroke";
    py::dict entry;
    entry[names.type] = stroked ? names.stroke : names.fill;
    if (!previous || previous->clip != record.clip)
      clip = py::make_tuple(record.clip[0], record.clip[1], record.clip[2], record.clip[3]);
    entry[names.scissor_clip] = clip;
    // A pattern paint has no colour of its own: None, never pdfium's placeholder.
    if (record.fill.pattern) entry[names.fill_color] = py::none();
    if (!record.fill.components.empty()) entry[names.fill_color] = color_dict(names, record.fill);
    if (record.stroke.pattern) entry[names.stroke_color] = py::none();
    if (!record.stroke.components.empty())
      entry[names.stroke_color] = color_dict(names, record.stroke);
    if (!previous || previous->ctm != record.ctm) {
      ctm = py::make_tuple(record.ctm[0], record.ctm[1], record.ctm[2], record.ctm[3],
                           record.ctm[4], record.ctm[5]);
    }
    entry[names.ctm] = ctm;
    previous = &record;
    entry[names.path] = path_list(names, record.items);
    std::vector<PelPdfium::PathItem>().swap(record.items);
    if (stroked) entry[names.stroke] = stroke_dict(names, record.style, dash_lists);
    result.append(entry);
  }
  return result;
}

py::list build_drawings_list(const PyPelDocument& document, int32_t page_index) {
  // A page pdfium holds and the page list does not (see render_document_page) has no drawings.
  if (page_index < 0 || page_index >= document.page_count()) return py::list();
  PelPdfium::PageDrawings drawings;
  int32_t pdfium_index = -1;
  PelPdfium::WorkerCall call;
  {
    py::gil_scoped_release release;
    PelExtract::PelPdfDocument& doc = *document.doc;
    pdfium_index = renderer_page_index(document, page_index);
    // However much work loading the page's objects is, the worker's limits bound it.
    if (pdfium_index >= 0) {
      const PelMatrix display = page_display_matrix(PelExtract::collect_page_box(doc, page_index));
      // Which paths paint with a pattern is read from the content here while the worker reads
      // the page, and marked on its records after; once, for a page that selects none.
      PelExtract::PelPagePathPaints paints;
      const bool none_selected = document.known_to_select_no_pattern(page_index);
      call = PelPdfium::drawings_in_worker(
          document.worker_document(), pdfium_index, display,
          [&] {
            if (none_selected) return;
            paints = PelExtract::page_path_paints(doc, page_index);
            if (!paints.selects_patterns) document.remember_selects_no_pattern(page_index);
          },
          drawings);
      if (call.end == PelPdfium::CallEnd::kDone) PelPdfium::apply_path_paints(drawings, paints);
    }
  }
  const bool within_budget = call.end != PelPdfium::CallEnd::kDone || drawings.within_budget;
  if (pdfium_index < 0)
    throw std::runtime_error("get_drawings failed: " + not_held_by_pdfium(page_index));
  if (!within_budget)
    throw std::runtime_error("get_drawings failed: " + std::string(kPageOverBudget));
  if (call.end != PelPdfium::CallEnd::kDone)
    raise_worker_failure(call, "get_drawings", page_index, "get_drawings failed: ");
  // "No paths" and "could not read the page" are told apart, as render_page tells them.
  if (!drawings.failure.empty()) throw std::runtime_error("get_drawings failed: " + drawings.failure);
  return drawing_records_to_list(drawings.records);
}

}  // namespace PelPython
