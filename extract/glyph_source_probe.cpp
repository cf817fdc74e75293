#include "extract/glyph_source_probe.h"

#include <algorithm>
#include <string_view>

#include "extract/form_xobject.h"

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

bool operands_hold_marked_text(const std::vector<PelContentValue>& operands) {
  for (const PelContentValue& operand : operands) {
    if (operand.type != kContentDict) continue;
    for (std::string_view key : {"/ActualText", "/Alt", "/E"})
      if (key_value_position(operand.dict_text, key) != std::string::npos) return true;
  }
  return false;
}

int32_t marked_content_id(const std::vector<PelContentValue>& operands) {
  for (const PelContentValue& operand : operands) {
    if (operand.type != kContentDict) continue;
    const int32_t mcid = int_value_of_key(operand.dict_text, "/MCID", -1);
    if (mcid >= 0) return mcid;
  }
  return -1;
}

void probe_begin_marked(PelGlyphSourceProbe& probe, int32_t drawing, bool holds_text,
                        int32_t mcid) {
  PelProbeMarked entry;
  entry.drawing = drawing;
  entry.mcid = mcid;
  entry.glyphs_at_open = probe.glyphs.size();
  if (holds_text) entry.op = record_current_operator(probe);
  probe.open_marked.push_back(entry);
}

namespace {

void close_marked(PelGlyphSourceProbe& probe) {
  const PelProbeMarked& entry = probe.open_marked.back();
  const bool lost = entry.hit || probe.glyphs.size() > entry.glyphs_at_open;
  if (entry.op >= 0 && lost) {
    probe.operators[static_cast<size_t>(entry.op)].kind = PelProbeOperatorKind::marked;
    probe.marked.push_back(static_cast<uint32_t>(entry.op));
  }
  if (entry.mcid >= 0 && lost) probe.lost_mcids.push_back({entry.drawing, entry.mcid});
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

void probe_begin_text_object(PelGlyphSourceProbe& probe) {
  probe.clip_glyphs_shown = 0;
  probe.clip_glyphs_removed = 0;
}

void probe_end_text_object(PelGlyphSourceProbe& probe) {
  if (probe.clip_glyphs_shown > 0 && probe.clip_glyphs_removed == probe.clip_glyphs_shown)
    probe.emptied_clips.push_back(record_current_operator(probe));
  probe_begin_text_object(probe);
}

}  // namespace PelExtract
