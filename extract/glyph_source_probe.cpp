/*
 * Records, while the content interpreter runs a page, which operators, glyphs and marked-content
 * sequences lie under the areas to be removed, and which pattern cells and soft-mask groups were
 * painted over them. Operators enter `operators` through record_current_operator, and glyphs,
 * marked sequences, loop draws and emptied clips refer to them by index. Area tests are made in
 * page space or, inside a pattern or mask drawing, against the regions the paint left in its
 * owner's space, repeated by the owner's steps. Paints wait in pending_paints, keyed by holder,
 * kind and name, until they are taken; taken entries keep their slot until compaction.
 */
#include "extract/glyph_source_probe.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <string_view>

#include "extract/form_xobject.h"
#include "extract/text_page_builder.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

uint32_t record_current_operator(PelGlyphSourceProbe& probe) {
  // While current_index is not negative the running operator is already in `operators`, and the
  // same index is returned instead of a second entry.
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
  // Walks up from the refusing drawing through its parents to the one whose form has that object
  // number; the walk stops once holder is no longer above 0.
  int32_t holder = drawing;
  while (holder > 0) {
    const PelFormXObject* form = probe.drawings[static_cast<size_t>(holder)].form;
    if (form != nullptr && form->object_number == form_object) break;
    holder = probe.drawings[static_cast<size_t>(holder)].parent;
  }
  loop.drawn_by = holder;
  probe.loop_draws.push_back(loop);
}

namespace {

bool boxes_meet(const PelBox& a, const PelBox& b) {
  // Closed intervals: boxes whose edges only touch count as meeting.
  return std::min(a[2], b[2]) >= std::max(a[0], b[0]) &&
         std::min(a[3], b[3]) >= std::max(a[1], b[1]);
}

// Whether some whole multiple of `step` moves [low, high] onto [from, to]; a step of 0 does not
// repeat.
bool some_repetition_meets(float low, float high, float from, float to, float step) {
  if (step == 0.0f) return std::min(high, to) >= std::max(low, from);
  const double size = std::fabs(static_cast<double>(step));
  // The whole multiples k for which [low, high] moved by k*size meets [from, to] run from first to
  // last; e.g. low 0, high 1, step 10 and [25, 26] give first ceil(2.4) = 3 and last floor(2.6) =
  // 2, so no copy meets, while [29.5, 30.5] gives 3 and 3, the copy at 30.
  const double first = std::ceil((static_cast<double>(from) - high) / size);
  const double last = std::floor((static_cast<double>(to) - low) / size);
  return first <= last;
}

// A matrix that maps no area back: everything drawn through it counts as painted everywhere.
constexpr float kUnboundedCoordinate = 1e30f;

}  // namespace

bool probe_box_meets_areas(const PelGlyphSourceProbe& probe, const PelBox& box) {
  // A tenth off every side: a glyph that only grazes a rectangle drawn over its neighbour stays.
  const float dx = (box[2] - box[0]) / 10.0f;
  const float dy = (box[3] - box[1]) / 10.0f;
  return probe_ink_meets_areas(probe, {box[0] + dx, box[1] + dy, box[2] - dx, box[3] - dy});
}

bool probe_box_inside_an_area(const PelGlyphSourceProbe& probe, const PelBox& box) {
  const auto drawing = static_cast<size_t>(probe.current.drawing);
  // Inside a pattern cell or mask group the answer is always false; the areas there are regions in
  // the owner's own space, which this test does not use.
  if (drawing < probe.drawings.size() && probe.drawings[drawing].space > 0) return false;
  for (const PelBox& area : probe.areas)
    if (box[0] >= area[0] && box[1] >= area[1] && box[2] <= area[2] && box[3] <= area[3])
      return true;
  return false;
}

bool probe_ink_meets_areas(const PelGlyphSourceProbe& probe, const PelBox& shrunk) {
  const auto drawing = static_cast<size_t>(probe.current.drawing);
  // A drawing index past the list counts as page space.
  const int32_t space = drawing < probe.drawings.size() ? probe.drawings[drawing].space : 0;
  if (space > 0) {
    // In a pattern's cell or a mask's group: against the parts of the areas it was painted over,
    // in every repetition of the cell.
    const PelProbeDrawing& owner = probe.drawings[static_cast<size_t>(space)];
    // Each region is tested on both axes against every whole step of the owner's cell; a zero step
    // tests the region only where it lies.
    for (const PelBox& region : owner.regions) {
      if (some_repetition_meets(shrunk[0], shrunk[2], region[0], region[2], owner.x_step) &&
          some_repetition_meets(shrunk[1], shrunk[3], region[1], region[3], owner.y_step))
        return true;
    }
    return false;
  }
  for (const PelBox& area : probe.areas)
    if (boxes_meet(shrunk, area)) return true;
  return false;
}

std::vector<PelTextEntry> marked_text_entries(std::string_view dict_text) {
  std::vector<PelTextEntry> entries;
  const std::span<const uint8_t> bytes = as_bytes(dict_text);
  // The last ">>" closes the list; entries are read between the opening "<<" and it, with nested
  // values read whole by the lexer.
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
    // A byte the lexer cannot read as a value is passed over one at a time.
    if (!read_content_value(bytes, position, key)) {
      ++position;
      continue;
    }
    // A value that is not a name is dropped, and the next value is then read as a key.
    if (key.type != kContentName) continue;
    const bool text_key = std::any_of(std::begin(kMarkedTextKeys), std::end(kMarkedTextKeys),
                                      [&](std::string_view k) { return k.substr(1) == key.name; });
    // When the value cannot be read as an operand, a text key's value is taken as the bare word
    // that follows, or, when a delimiter or space follows, everything up to the closing ">>".
    if (!skip_content_value(bytes, position) && text_key) {
      if (position < close && is_regular(position)) {
        while (position < close && is_regular(position)) ++position;
      } else {
        position = close;
      }
    }
    // The entry runs from the key's slash to the value's end, never past the closing ">>".
    if (text_key) entries.push_back({key_start, std::min(position, close)});
  }
  return entries;
}

size_t probe_resources_holder(const PelGlyphSourceProbe& probe, size_t drawing) {
  // Forms with no nested map of their own hand the lookup to their parent; the page, drawings with
  // no form and forms with their own map stop the walk.
  while (drawing > 0 && probe.drawings[drawing].form != nullptr &&
         !probe.drawings[drawing].form->forms)
    drawing = static_cast<size_t>(probe.drawings[drawing].parent);
  return drawing;
}

void probe_note_paint(PelGlyphSourceProbe& probe, int32_t drawing, PelProbeDrawingKind kind,
                      const std::string& name, int32_t holder, const PelBox* painted,
                      const PelMatrix& base) {
  // Without a resolver, or with no areas to meet, nothing is noted.
  if (!probe.resolve_painted || probe.areas.empty()) return;
  const PelPaintedStream* stream = probe.resolve_painted(holder, kind, name);
  if (stream == nullptr) return;
  if (probe.drawings[static_cast<size_t>(drawing)].space > 0) {
    // Painted inside a pattern's cell or a mask's group: where its own repetitions land is not
    // followed, so the page is not rewritten.
    probe.limit_reached = true;
    return;
  }
  // The stream's /Matrix is applied first and then `base`, taking the stream's space to page
  // space; its inverse below takes areas back.
  const PelMatrix m = concat_matrix(stream->form->matrix, base);
  const double det = static_cast<double>(m[0]) * m[3] - static_cast<double>(m[1]) * m[2];
  std::vector<PelBox> regions;
  for (const PelBox& area : probe.areas) {
    PelBox part = area;
    if (painted != nullptr) {
      part = {std::max(area[0], (*painted)[0]), std::max(area[1], (*painted)[1]),
              std::min(area[2], (*painted)[2]), std::min(area[3], (*painted)[3])};
      // Areas that miss the painted box are skipped; when all miss, nothing becomes pending.
      if (part[0] > part[2] || part[1] > part[3]) continue;
    }
    // A singular or non-finite matrix cannot be inverted, so the region is made unbounded and
    // anything drawn in the stream will count as meeting it.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
      regions.push_back({-kUnboundedCoordinate, -kUnboundedCoordinate, kUnboundedCoordinate,
                         kUnboundedCoordinate});
      continue;
    }
    // The part's corners taken back into the stream's space; their box holds the part.
    const double ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
    PelBox back{};
    for (int corner = 0; corner < 4; ++corner) {
      const double x = (corner & 1 ? part[2] : part[0]) - static_cast<double>(m[4]);
      const double y = (corner & 2 ? part[3] : part[1]) - static_cast<double>(m[5]);
      const auto u = static_cast<float>(ia * x + ic * y);
      const auto v = static_cast<float>(ib * x + id * y);
      back = corner == 0 ? PelBox{u, v, u, v}
                         : PelBox{std::min(back[0], u), std::min(back[1], v),
                                  std::max(back[2], u), std::max(back[3], v)};
    }
    regions.push_back(back);
  }
  if (regions.empty()) return;
  auto [index, added] =
      probe.pending_index.try_emplace({holder, kind, name}, probe.pending_paints.size());
  if (added) probe.pending_paints.push_back({holder, kind, name, stream, {}});
  PelPendingPaint* pending = &probe.pending_paints[index->second];
  for (const PelBox& region : regions) {
    // Many paints of one pattern are kept as boxes up to a number, then one box takes them all.
    if (pending->regions.size() < kProbeMaxPaintRegions) {
      pending->regions.push_back(region);
      continue;
    }
    // Past kProbeMaxPaintRegions boxes, each further region widens the last box, so the list stays
    // bounded though that box may cover more than was painted.
    unite_boxes(pending->regions.back(), region);
  }
}

// A paint taken out holds this in place of its drawing.
constexpr int32_t kTakenPaint = -1;

bool probe_pending_paints_of(const PelGlyphSourceProbe& probe, int32_t holder,
                             std::vector<size_t>& indexes) {
  indexes.clear();
  // The index is ordered by holder, then kind, then name; starting from the smallest kind and the
  // empty name finds the holder's first key, and the walk ends at the next holder.
  for (auto it = probe.pending_index.lower_bound({holder, PelProbeDrawingKind{}, std::string()});
       it != probe.pending_index.end() && std::get<0>(it->first) == holder; ++it)
    indexes.push_back(it->second);
  // Sorted so that paints come back in the order they were first noted, not by kind and name.
  std::sort(indexes.begin(), indexes.end());
  return !indexes.empty();
}

PelPendingPaint probe_take_pending_paint(PelGlyphSourceProbe& probe, size_t index) {
  PelPendingPaint& slot = probe.pending_paints[index];
  probe.pending_index.erase({slot.holder, slot.kind, slot.name});
  // The slot stays in the list, marked taken, so indexes already handed out for other paints still
  // point at them.
  PelPendingPaint paint = std::move(slot);
  slot.holder = kTakenPaint;
  return paint;
}

void probe_compact_pending_paints(PelGlyphSourceProbe& probe) {
  // While a run is entering its paints, the indexes it holds must not move, so compaction waits.
  if (probe.entering_paints > 0) return;
  std::erase_if(probe.pending_paints,
                [](const PelPendingPaint& paint) { return paint.holder == kTakenPaint; });
  // Removal shifts positions, so the index is rebuilt from the remaining paints.
  probe.pending_index.clear();
  for (size_t i = 0; i < probe.pending_paints.size(); ++i) {
    const PelPendingPaint& paint = probe.pending_paints[i];
    probe.pending_index.emplace(std::make_tuple(paint.holder, paint.kind, paint.name), i);
  }
}

bool operands_hold_marked_text(std::span<const PelContentValue> operands) {
  for (const PelContentValue& operand : operands) {
    if (operand.type == kContentDict && !marked_text_entries(operand.dict_text).empty())
      return true;
  }
  return false;
}

int32_t marked_content_id(std::span<const PelContentValue> operands) {
  for (const PelContentValue& operand : operands) {
    if (operand.type != kContentDict) continue;
    // The first property list with a non-negative /MCID gives the answer.
    const int32_t mcid = int_value_of_key(operand.dict_text, "/MCID", -1);
    if (mcid >= 0) return mcid;
  }
  return -1;
}

std::pair<bool, int32_t> marked_list_facts(PelGlyphSourceProbe& probe,
                                           std::span<const PelContentValue> operands,
                                           const std::string* named_list) {
  if (named_list == nullptr)
    return {operands_hold_marked_text(operands), marked_content_id(operands)};
  // Keyed by the address of the list's text, a named list is read once however often it is used;
  // an inline list (null) is read at each call.
  auto [known, added] = probe.named_lists.try_emplace(named_list);
  if (added) known->second = {operands_hold_marked_text(operands), marked_content_id(operands)};
  return known->second;
}

void probe_begin_marked(PelGlyphSourceProbe& probe, int32_t drawing, bool holds_text,
                        int32_t mcid) {
  PelProbeMarked entry;
  entry.drawing = drawing;
  entry.mcid = mcid;
  entry.glyphs_at_open = probe.glyphs.size();
  // The BDC is recorded only when its list carries text, since only then has it entries to lose;
  // otherwise op stays -1.
  if (holds_text) entry.op = record_current_operator(probe);
  probe.open_marked.push_back(entry);
}

namespace {

void close_marked(PelGlyphSourceProbe& probe) {
  const PelProbeMarked& entry = probe.open_marked.back();
  // Lost when replacement text was read inside an area while it was open, or when any glyph
  // meeting an area was added to `glyphs` after it opened.
  const bool lost = entry.hit || probe.glyphs.size() > entry.glyphs_at_open;
  if (entry.op >= 0 && lost) {
    probe.operators[static_cast<size_t>(entry.op)].kind = PelProbeOperatorKind::marked;
    probe.marked.push_back(static_cast<uint32_t>(entry.op));
  }
  // The /MCID is noted whether or not the BDC was recorded.
  if (entry.mcid >= 0 && lost) probe.lost_mcids.push_back({entry.drawing, entry.mcid});
  probe.open_marked.pop_back();
}

}  // namespace

// Replacement text read inside an area: every sequence open in the run may be the one whose text
// it was, so each loses its text entries.
void mark_open_sequences(PelGlyphSourceProbe& probe, int32_t drawing) {
  if (!probe.actual_text_met) return;
  // The flag is consumed, so one reading marks the sequences once.
  probe.actual_text_met = false;
  // Innermost first, stopping at the first sequence opened by another drawing: text read in a form
  // does not mark the sequences of the content that drew it.
  for (auto it = probe.open_marked.rbegin();
       it != probe.open_marked.rend() && it->drawing == drawing; ++it)
    it->hit = true;
}

void probe_end_marked(PelGlyphSourceProbe& probe, int32_t drawing) {
  mark_open_sequences(probe, drawing);
  // An EMC closes only a sequence its own run opened; with none open in the run it closes nothing.
  if (!probe.open_marked.empty() && probe.open_marked.back().drawing == drawing)
    close_marked(probe);
}

void probe_end_run(PelGlyphSourceProbe& probe, int32_t drawing) {
  mark_open_sequences(probe, drawing);
  // Sequences still open when the run's content ends are closed as if by EMC.
  while (!probe.open_marked.empty() && probe.open_marked.back().drawing == drawing)
    close_marked(probe);
}

void probe_after_marked_operator(PelGlyphSourceProbe& probe, int32_t drawing, bool point) {
  if (!probe.actual_text_met) return;
  if (point) {
    // A DP's own property list carried the text: its operator is recorded and noted so its entries
    // go.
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
  // Only a clip that had glyphs and lost every one is noted; one that kept any still clips to
  // those.
  if (probe.clip_glyphs_shown > 0 && probe.clip_glyphs_removed == probe.clip_glyphs_shown)
    probe.emptied_clips.push_back(record_current_operator(probe));
  // Resets both counters for the next text object.
  probe_begin_text_object(probe);
}

}  // namespace PelExtract
