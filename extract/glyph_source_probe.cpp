#include "extract/glyph_source_probe.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "extract/form_xobject.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

uint32_t record_current_operator(PelGlyphSourceProbe& probe) {
  if (probe.current_index < 0) {
    probe.current_index = static_cast<int64_t>(probe.operators.size());
    probe.operators.push_back(probe.current);
  }
  return static_cast<uint32_t>(probe.current_index);
}

void probe_loop_draw(PelGlyphSourceProbe& probe, int32_t drawing, int32_t form_object) {
  probe.current.kind = PelProbeOperatorKind::draw;
  PelProbeLoopDraw loop;
  loop.drawing = drawing;
  loop.op = record_current_operator(probe);
  int32_t holder = drawing;
  while (holder > 0) {
    const PelFormXObject* form = probe.drawings[static_cast<size_t>(holder)].form;
    if (form != nullptr && form->object_number == form_object) break;
    holder = probe.drawings[static_cast<size_t>(holder)].parent;
  }
  loop.drawn_by = holder;
  probe.loop_draws.push_back(loop);
}

bool probe_box_meets_areas(const PelGlyphSourceProbe& probe, const PelBox& box) {
  // A tenth off every side: a glyph that only grazes a rectangle drawn over its neighbour stays.
  const float dx = (box[2] - box[0]) / 10.0f;
  const float dy = (box[3] - box[1]) / 10.0f;
  const PelBox shrunk = {box[0] + dx, box[1] + dy, box[2] - dx, box[3] - dy};
  for (const PelBox& area : probe.areas) {
    if (std::min(shrunk[2], area[2]) >= std::max(shrunk[0], area[0]) &&
        std::min(shrunk[3], area[3]) >= std::max(shrunk[1], area[1]))
      return true;
  }
  return false;
}

std::vector<PelTextEntry> marked_text_entries(std::string_view dict_text) {
  std::vector<PelTextEntry> entries;
  const std::span<const uint8_t> bytes = as_bytes(dict_text);
  const size_t close = dict_text.rfind(">>");
  if (!dict_text.starts_with("<<") || close == std::string_view::npos || close < 2) return entries;
  auto is_regular = [&](size_t p) {
    return !is_pdf_whitespace(bytes[p]) && !is_pdf_delimiter(bytes[p]);
  };
  size_t position = 2;
  PelContentValue key;
  while (true) {
    skip_content_space_and_comments(bytes, position);
    if (position >= close) break;
    const size_t key_start = position;
    if (!read_content_value(bytes, position, key)) {
      ++position;
      continue;
    }
    if (key.type != kContentName) continue;
    const bool text_key = key.name == "ActualText" || key.name == "Alt" || key.name == "E";
    if (!skip_content_value(bytes, position) && text_key) {
      if (position < close && is_regular(position)) {
        while (position < close && is_regular(position)) ++position;
      } else {
        position = close;
      }
    }
    if (text_key) entries.push_back({key_start, std::min(position, close)});
  }
  return entries;
}

bool operands_hold_marked_text(const std::vector<PelContentValue>& operands) {
  for (const PelContentValue& operand : operands) {
    if (operand.type == kContentDict && !marked_text_entries(operand.dict_text).empty())
      return true;
  }
  return false;
}

void probe_begin_marked(PelGlyphSourceProbe& probe, int32_t drawing, bool holds_text) {
  PelProbeMarked entry;
  entry.drawing = drawing;
  entry.glyphs_at_open = probe.glyphs.size();
  if (holds_text) entry.op = record_current_operator(probe);
  probe.open_marked.push_back(entry);
}

namespace {

void close_marked(PelGlyphSourceProbe& probe) {
  const PelProbeMarked& entry = probe.open_marked.back();
  if (entry.op >= 0 && (entry.hit || probe.glyphs.size() > entry.glyphs_at_open)) {
    probe.operators[static_cast<size_t>(entry.op)].kind = PelProbeOperatorKind::marked;
    probe.marked.push_back(static_cast<uint32_t>(entry.op));
  }
  probe.open_marked.pop_back();
}

}  // namespace

// Replacement text read inside an area: every sequence open in the run may be the one whose text
// it was, so each loses its text entries.
void mark_open_sequences(PelGlyphSourceProbe& probe, int32_t drawing) {
  if (!probe.actual_text_met) return;
  probe.actual_text_met = false;
  for (auto it = probe.open_marked.rbegin();
       it != probe.open_marked.rend() && it->drawing == drawing; ++it)
    it->hit = true;
}

void probe_end_marked(PelGlyphSourceProbe& probe, int32_t drawing) {
  mark_open_sequences(probe, drawing);
  if (!probe.open_marked.empty() && probe.open_marked.back().drawing == drawing)
    close_marked(probe);
}

void probe_end_run(PelGlyphSourceProbe& probe, int32_t drawing) {
  mark_open_sequences(probe, drawing);
  while (!probe.open_marked.empty() && probe.open_marked.back().drawing == drawing)
    close_marked(probe);
}

void probe_after_marked_operator(PelGlyphSourceProbe& probe, int32_t drawing, bool point) {
  if (!probe.actual_text_met) return;
  if (point) {
    const uint32_t op = record_current_operator(probe);
    probe.operators[op].kind = PelProbeOperatorKind::marked_point;
    probe.marked.push_back(op);
  }
  probe.actual_text_met = true;
  mark_open_sequences(probe, drawing);
}

}  // namespace PelExtract
