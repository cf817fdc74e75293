#include "redact/page_redaction.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <string_view>
#include <unordered_set>

#include "extract/content_interpreter.h"
#include "extract/form_xobject.h"
#include "extract/glyph_source_probe.h"
#include "extract/page_box.h"
#include "extract/page_extraction.h"
#include "extract/page_resources.h"
#include "extract/painted_streams.h"
#include "extract/text_page_builder.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/glyph_ink.h"
#include "redact/property_list_copies.h"
#include "redact/redacted_operators.h"

namespace PelExtract {
namespace {

// Names of the form copies in the resources of whatever draws them, and of property-list copies.
constexpr std::string_view kCopyNamePrefix = "PelRedactedForm";
constexpr std::string_view kPropertyCopyPrefix = "PelRedactedProps";

// A text object whose clipping glyphs are all removed still clips, to nothing: without glyphs it
// would set no clip at all, and what it clipped would be painted over the whole page.
constexpr std::string_view kEmptiedClipText = " ET 0 0 0 0 re W n\n";

bool dict_too_deep(std::string_view dict_text) {
  return nests_deeper_than(dict_text, kMaxValueNestingDepth);
}

PelMatrix inverse_of(const PelMatrix& m) {
  const float det = m[0] * m[3] - m[1] * m[2];
  return {m[3] / det,
          -m[1] / det,
          -m[2] / det,
          m[0] / det,
          (m[2] * m[5] - m[3] * m[4]) / det,
          (m[1] * m[4] - m[0] * m[5]) / det};
}

// Patterns and soft-mask groups found for one page's probe, by resources holder, kind and name;
// the probe's drawings point into them. Each holder's resources and their /Pattern and /ExtGState
// entries are read once, and each stream once per holder, however many names the page uses.
struct PelPaintedStreamCache {
  using Key = std::tuple<int32_t, PelProbeDrawingKind, std::string>;
  std::map<Key, const PelPaintedStream*> found;
  std::map<std::tuple<int32_t, PelProbeDrawingKind, int32_t>, std::optional<PelPaintedStream>>
      by_object;
  std::map<int32_t, std::string> resources;  // by holder
  std::map<std::pair<int32_t, PelProbeDrawingKind>, std::map<std::string, std::string>> entries;
};

// The resources text that names what drawing `holder`'s content uses.
std::string holder_resources(PelPdfDocument& document, int32_t page_index,
                             const PelGlyphSourceProbe& probe, int32_t holder) {
  if (holder == 0) return page_resources_text(document, page_index);
  const PelFormXObject* form = probe.drawings[static_cast<size_t>(holder)].form;
  if (form == nullptr || form->object_number <= 0) return {};
  return get_resources_text(document, document.load_object(form->object_number).dict_text, "");
}

const PelPaintedStream* find_painted_stream(PelPdfDocument& document, int32_t page_index,
                                            const PelGlyphSourceProbe& probe,
                                            const PelPageContentMaps& content_maps,
                                            PelPaintedStreamCache& cache, int32_t holder,
                                            PelProbeDrawingKind kind, const std::string& name) {
  auto [entry, added] = cache.found.try_emplace({holder, kind, name}, nullptr);
  if (!added) return entry->second;
  auto [resources, read] = cache.resources.try_emplace(holder);
  if (read) resources->second = holder_resources(document, page_index, probe, holder);
  if (resources->second.empty()) return nullptr;
  auto [entries, parsed] = cache.entries.try_emplace({holder, kind});
  if (parsed)
    entries->second = parse_dict_entries(dict_of_key(
        document, resources->second,
        kind == PelProbeDrawingKind::pattern ? "/Pattern" : "/ExtGState", false));
  const auto value = entries->second.find(name);
  if (value == entries->second.end()) return nullptr;
  const int32_t number = painted_stream_object(document, kind, value->second);
  auto [painted, first] = cache.by_object.try_emplace({holder, kind, number});
  if (first) {
    const PelFormXObject* form = probe.drawings[static_cast<size_t>(holder)].form;
    painted->second =
        read_painted_stream(document, resources->second, kind, number,
                            form == nullptr ? content_maps.resources : form->resources);
  }
  entry->second = painted->second ? &*painted->second : nullptr;
  return entry->second;
}

// The font behind each width map the interpreter reads: the font caches hold one map per font.
using PelFontNumbersByWidths = std::unordered_map<const CodeWidthMap*, int32_t>;

int32_t font_number_of_widths(PelPdfDocument& document, PelFontNumbersByWidths& numbers,
                              const CodeWidthMap* widths) {
  if (const auto hit = numbers.find(widths); hit != numbers.end()) return hit->second;
  // Forms, patterns and masks read after the page's own fonts may have added fonts since.
  {
    const PelFontCaches& caches = font_caches_of(document);
    std::lock_guard lock(caches.mutex);
    for (const auto& [number, map] : caches.width_cache)
      numbers.try_emplace(map.get(), number);
  }
  return numbers.try_emplace(widths, 0).first->second;
}

// Runs the page through extraction's interpreter, with extraction's maps and start, the probe
// attached; the probe's drawings point into the maps' forms and the cache, which the caller keeps.
void probe_page(PelPdfDocument& document, int32_t page_index, const std::vector<uint8_t>& content,
                PelGlyphSourceProbe& probe, const PelPageContentMaps& content_maps,
                PelPaintedStreamCache& painted) {
  PelTextPageBuilder builder;
  PelContentPage page{builder};
  page.probe = &probe;
  probe.resolve_painted = [&](int32_t holder, PelProbeDrawingKind kind, const std::string& name) {
    return find_painted_stream(document, page_index, probe, content_maps, painted, holder, kind,
                               name);
  };
  probe.is_image_mask = [&](int32_t holder, const std::string& name) {
    const std::string resources = holder_resources(document, page_index, probe, holder);
    const auto named = parse_name_reference_map(dict_of_key(document, resources, "/XObject", false));
    const auto entry = named.find(name);
    if (entry == named.end()) return false;
    const auto entries = parse_dict_entries(document.load_object(entry->second).dict_text);
    const auto mask = entries.find("ImageMask");
    return mask != entries.end() && mask->second == "true";
  };
  const PelContentMaps maps = content_maps.maps();
  probe.drawings.push_back({});  // the page itself
  interpret_content_stream(content, page, maps,
                           page_content_start(collect_page_box(document, page_index).media_box));
  if (page.budget_exhausted || !probe.pending_paints.empty()) probe.limit_reached = true;
}

const std::vector<uint8_t>& content_of(const PelGlyphSourceProbe& probe, size_t drawing,
                                       const std::vector<uint8_t>& page_content) {
  return drawing == 0 ? page_content : *probe.drawings[drawing].content;
}

// A form name of a resources dictionary whose every drawing was filtered no longer names anything
// drawn: it is taken out, so that the original form is not kept for this page. So does the name
// of a Do refused as a loop that a copy leaves out (a pattern's cell drawing the form that paints
// the pattern, say): the copy must not reach the original, text and all, through it.
void drop_unused_originals(const PelGlyphSourceProbe& probe, const std::vector<bool>& changed,
                           const std::vector<size_t>& copy_of,
                           const std::vector<uint8_t>& page_content, PelRedactedPage& result) {
  std::map<size_t, std::set<std::string>> filtered;
  std::map<size_t, std::set<std::string>> still_drawn;
  for (size_t d = 1; d < probe.drawings.size(); ++d) {
    if (probe.drawings[d].kind != PelProbeDrawingKind::form) continue;
    const size_t holder =
        probe_resources_holder(probe, static_cast<size_t>(probe.drawings[d].parent));
    (changed[d] ? filtered : still_drawn)[holder].insert(probe.drawings[d].name);
  }
  for (const PelProbeLoopDraw& loop : probe.loop_draws) {
    const auto d = static_cast<size_t>(loop.drawing);
    if (d == 0 || !changed[d]) continue;
    const std::string name =
        drawn_xobject_name(content_of(probe, d, page_content), probe.operators[loop.op]);
    if (!name.empty()) filtered[probe_resources_holder(probe, d)].insert(name);
  }
  for (const auto& [holder, names] : filtered) {
    std::vector<std::string>& dropped =
        holder == 0 ? result.dropped_xobjects : result.forms[copy_of[holder]].dropped_xobjects;
    for (const std::string& name : names)
      if (!still_drawn[holder].count(name)) dropped.push_back(name);
  }
}

// A mask group that a producer also lists as a form of the same resources, drawn by no Do there,
// would keep the original group, text and all, in the page's reach: that name goes too.
void drop_listed_originals(PelPdfDocument& document, int32_t page_index,
                           const PelGlyphSourceProbe& probe, const std::vector<bool>& changed,
                           const std::vector<size_t>& copy_of, PelRedactedPage& result) {
  const auto drop_from = [&](size_t holder, const std::vector<PelReplacedResource>& replaced,
                             std::vector<std::string>& dropped) {
    if (replaced.empty()) return;
    std::set<std::string> drawn;
    for (size_t d = 1; d < probe.drawings.size(); ++d)
      if (probe.drawings[d].kind == PelProbeDrawingKind::form &&
          probe_resources_holder(probe, static_cast<size_t>(probe.drawings[d].parent)) == holder)
        drawn.insert(probe.drawings[d].name);
    const std::string listed = dict_of_key(
        document, holder_resources(document, page_index, probe, static_cast<int32_t>(holder)),
        "/XObject", false);
    for (const auto& [key, number] : parse_name_reference_map(listed)) {
      const std::string name = decode_pdf_name(key);
      for (const PelReplacedResource& entry : replaced)
        if (result.forms[entry.copy].source_object == number && !drawn.count(name))
          dropped.push_back(name);
    }
  };
  drop_from(0, result.replaced, result.dropped_xobjects);
  for (size_t d = 1; d < probe.drawings.size(); ++d) {
    if (!changed[d]) continue;
    PelFormCopy& copy = result.forms[copy_of[d]];
    drop_from(d, copy.replaced, copy.dropped_xobjects);
  }
}

// A Do refused as a loop draws nothing only while the form it names is in the chain: once the
// drawing of that form gives way to a copy, a reader would draw the original, unredacted. So every
// drawing from such a Do up to the copy is copied too, and the copies leave that Do out.
void copy_loop_draws(const PelGlyphSourceProbe& probe, std::vector<bool>& changed,
                     std::vector<std::vector<PelOperatorEdit>>& edits) {
  // Copying the drawings below one loop's form can only make forms drawn further in copies: taken
  // outermost form first, every loop sees whether its form is copied once, in one pass.
  std::vector<const PelProbeLoopDraw*> outermost_first;
  outermost_first.reserve(probe.loop_draws.size());
  for (const PelProbeLoopDraw& loop : probe.loop_draws) outermost_first.push_back(&loop);
  std::stable_sort(outermost_first.begin(), outermost_first.end(),
                   [](const PelProbeLoopDraw* a, const PelProbeLoopDraw* b) {
                     return a->drawn_by < b->drawn_by;
                   });
  for (const PelProbeLoopDraw* loop : outermost_first) {
    if (!changed[static_cast<size_t>(loop->drawn_by)]) continue;
    for (auto d = static_cast<size_t>(loop->drawing); d > 0 && !changed[d];
         d = static_cast<size_t>(probe.drawings[d].parent))
      changed[d] = true;
  }
  for (const PelProbeLoopDraw& loop : probe.loop_draws) {
    const auto d = static_cast<size_t>(loop.drawing);
    if (d == 0 || !changed[d]) continue;
    const PelProbeOperator& draw = probe.operators[loop.op];
    edits[d].push_back({draw.start, draw.end, " "});
  }
}

// Names given to copies: never one that the resources dictionary they go into already holds (an
// earlier redaction's or insertion's), nor one given before on this page.
struct PelCopyNamer {
  PelPdfDocument& document;
  int32_t page_index = 0;
  const PelGlyphSourceProbe& probe;
  std::map<std::pair<size_t, std::string>, std::set<std::string>> taken;  // holder, category
  std::map<std::string_view, size_t> counts;  // by prefix
};

std::string fresh_copy_name(PelCopyNamer& namer, size_t holder, const std::string& category,
                            std::string_view prefix) {
  auto [entry, added] = namer.taken.try_emplace({holder, category});
  std::set<std::string>& taken = entry->second;
  if (added) {
    const std::string listed = dict_of_key(
        namer.document,
        holder_resources(namer.document, namer.page_index, namer.probe,
                         static_cast<int32_t>(holder)),
        category, false);
    for (auto& [key, value] : parse_dict_entries(listed)) taken.insert(key);
  }
  size_t& count = namer.counts[prefix];
  std::string name;
  do {
    name = std::string(prefix) + std::to_string(++count);
  } while (taken.count(name));
  taken.insert(name);
  return name;
}

// The property lists that resolve the names of `drawing`'s content; null when unknown.
const PelPropertyLists* property_lists_of(const PelGlyphSourceProbe& probe, size_t holder,
                                          const PelPropertyLists& page_properties) {
  if (holder == 0) return &page_properties;
  const PelFormXObject* form = probe.drawings[holder].form;
  return form == nullptr ? nullptr : &form->resources.properties;
}

// Copies of the named property lists whose sequences lost glyphs, by the resources holder that
// resolves the names: the list itself may be shared with other pages, which keep its text.
struct PelPropertyCopies {
  std::vector<std::map<std::string, std::string>> renamed;  // original name to copy name
  std::vector<std::vector<PelAddedPropertyList>> added;
  std::vector<std::vector<std::string>> dropped;
  bool any = false;
  bool past_limits = false;  // a copy would nest or hold too many of the lists it refers to
  std::set<int32_t> originals;  // the lists the copies stand for
  std::vector<std::string> texts;  // every copy, named or inline
  // The objects of the lists each holder's /Properties names by reference, read once.
  std::map<size_t, std::map<std::string, int32_t>> objects;
};

// The object a resources holder's /Properties names `name` by; 0 for a list written inline.
int32_t property_list_object(PelCopyNamer& namer, PelPropertyCopies& copies, size_t holder,
                             const std::string& name) {
  auto [objects, added] = copies.objects.try_emplace(holder);
  if (added) {
    const std::string properties =
        dict_of_key(namer.document,
                    holder_resources(namer.document, namer.page_index, namer.probe,
                                     static_cast<int32_t>(holder)),
                    "/Properties", false);
    for (const auto& [key, value] : parse_dict_entries(properties))
      if (int32_t number = 0; parse_reference_text(value, &number)) objects->second[key] = number;
  }
  const auto hit = objects->second.find(name);
  return hit == objects->second.end() ? 0 : hit->second;
}

// The copy's name for the list the marked operator names; empty for an inline list.
std::string property_copy_name(const PelGlyphSourceProbe& probe, const PelProbeOperator& op,
                               const std::vector<uint8_t>& content,
                               const PelPropertyLists& page_properties, PelPropertyCopies& copies,
                               PelCopyNamer& namer) {
  const std::string name = named_property_list(content, op);
  if (name.empty()) return {};
  const size_t holder = probe_resources_holder(probe, static_cast<size_t>(op.drawing));
  const PelPropertyLists* lists = property_lists_of(probe, holder, page_properties);
  if (lists == nullptr) return {};
  const auto list = lists->find(name);
  if (list == lists->end()) return {};
  auto [copy, inserted] = copies.renamed[holder].try_emplace(name);
  if (inserted) {
    copy->second = fresh_copy_name(namer, holder, "/Properties", kPropertyCopyPrefix);
    copies.any = true;
    std::string dict;
    if (!property_list_copy(namer.document, list->second,
                            property_list_object(namer, copies, holder, name), dict,
                            copies.originals))
      copies.past_limits = true;
    copies.texts.push_back(dict);
    copies.added[holder].emplace_back(copy->second, std::move(dict));
  }
  return copy->second;
}

// An original list that no kept marked operator of the holder names goes from its resources, as
// forms do.
void drop_unused_property_lists(const PelGlyphSourceProbe& probe,
                                const std::vector<uint8_t>& page_content,
                                PelPropertyCopies& copies) {
  if (!copies.any) return;
  std::vector<bool> rewritten(probe.operators.size(), false);
  for (uint32_t i : probe.marked) rewritten[i] = true;
  std::vector<std::set<std::string>> kept(copies.renamed.size());
  for (size_t i = 0; i < probe.operators.size(); ++i) {
    const PelProbeOperator& op = probe.operators[i];
    if (rewritten[i] || op.kind != PelProbeOperatorKind::other) continue;
    const size_t holder = probe_resources_holder(probe, static_cast<size_t>(op.drawing));
    if (copies.renamed[holder].empty()) continue;
    const std::vector<uint8_t>& content =
        content_of(probe, static_cast<size_t>(op.drawing), page_content);
    const std::string name = named_property_list(content, op);
    if (!name.empty()) kept[holder].insert(name);
  }
  for (size_t holder = 0; holder < copies.renamed.size(); ++holder)
    for (const auto& [name, copy] : copies.renamed[holder])
      if (!kept[holder].count(name)) copies.dropped[holder].push_back(name);
}

// The page's content and form copies from what the probe found.
PelRedactedPage assemble_page(PelPdfDocument& document, int32_t page_index,
                              const std::vector<uint8_t>& page_content,
                              const PelGlyphSourceProbe& probe,
                              const PelPropertyLists& page_properties) {
  PelRedactedPage result;
  result.removed_glyphs = probe.glyphs.size();
  const size_t drawings = probe.drawings.size();
  std::vector<std::vector<const PelProbeGlyph*>> by_operator(probe.operators.size());
  for (const PelProbeGlyph& glyph : probe.glyphs) by_operator[glyph.op].push_back(&glyph);
  std::vector<std::vector<PelOperatorEdit>> edits(drawings);
  std::vector<bool> changed(drawings, false);
  for (size_t i = 0; i < by_operator.size(); ++i) {
    if (by_operator[i].empty()) continue;
    const PelProbeOperator& op = probe.operators[i];
    const auto d = static_cast<size_t>(op.drawing);
    edits[d].push_back({op.start, op.end,
                        rewritten_show_operator(content_of(probe, d, page_content), op,
                                                by_operator[i])});
    changed[d] = true;
  }
  PelCopyNamer namer{document, page_index, probe, {}, {}};
  PelPropertyCopies property_copies;
  property_copies.renamed.resize(drawings);
  property_copies.added.resize(drawings);
  property_copies.dropped.resize(drawings);
  for (uint32_t i : probe.marked) {
    const PelProbeOperator& op = probe.operators[i];
    const auto d = static_cast<size_t>(op.drawing);
    const std::vector<uint8_t>& content = content_of(probe, d, page_content);
    const std::string renamed =
        property_copy_name(probe, op, content, page_properties, property_copies, namer);
    const auto copy_inline = [&](std::string_view dict, std::string& copy) {
      if (property_list_copy(document, dict, 0, copy, property_copies.originals)) {
        property_copies.texts.push_back(copy);
        return true;
      }
      property_copies.past_limits = true;
      return false;
    };
    edits[d].push_back(
        {op.start, op.end, rewritten_marked_operator(content, op, renamed, copy_inline)});
    changed[d] = true;
  }
  // A copy that still leads to an original through other objects would keep its text reachable.
  if (property_copies.past_limits ||
      copies_reach_originals(document, property_copies.texts, property_copies.originals)) {
    result.status = PelRedactStatus::limit_reached;
    return result;
  }
  drop_unused_property_lists(probe, page_content, property_copies);
  result.property_originals = property_copies.originals;
  for (uint32_t i : probe.emptied_clips) {
    const PelProbeOperator& op = probe.operators[i];
    const auto d = static_cast<size_t>(op.drawing);
    edits[d].push_back({op.start, op.end, std::string(kEmptiedClipText)});
    changed[d] = true;
  }
  for (const PelProbeLostMcid& lost : probe.lost_mcids) {
    const PelFormXObject* form = probe.drawings[static_cast<size_t>(lost.drawing)].form;
    if (lost.drawing == 0) {
      result.lost_mcids.push_back(lost.mcid);
    } else if (form != nullptr && form->object_number > 0) {
      result.lost_form_mcids.emplace_back(form->object_number, lost.mcid);
    }
  }
  // A drawing that changed changes the one that drew it: its Do names the copy.
  for (size_t d = drawings; d-- > 1;)
    if (changed[d]) changed[static_cast<size_t>(probe.drawings[d].parent)] = true;
  copy_loop_draws(probe, changed, edits);
  // A form whose content could not be decoded was read as its raw bytes: text it holds may have
  // gone unseen.
  std::unordered_set<int32_t> checked;
  for (size_t d = 1; d < drawings; ++d) {
    const PelFormXObject* form = probe.drawings[d].form;
    if (form == nullptr || form->object_number <= 0 || !checked.insert(form->object_number).second)
      continue;
    if (!form_content_decodes(document, form->object_number)) {
      result.status = PelRedactStatus::undecodable;
      return result;
    }
  }
  uint64_t copy_bytes = 0;
  for (size_t d = 1; d < drawings; ++d)
    if (changed[d]) copy_bytes += probe.drawings[d].content->size();
  if (copy_bytes > kRedactMaxCopyBytesPerPage) {
    result.status = PelRedactStatus::limit_reached;
    return result;
  }
  std::vector<size_t> copy_of(drawings, 0);
  for (size_t d = 1; d < drawings; ++d) {
    if (!changed[d]) continue;
    const PelProbeDrawing& drawing = probe.drawings[d];
    if (drawing.form == nullptr || drawing.form->object_number <= 0) {
      result.status = PelRedactStatus::undecodable;
      return result;
    }
    const std::string form_dict = document.load_object(drawing.form->object_number).dict_text;
    if (dict_too_deep(form_dict) ||
        dict_too_deep(get_resources_text(document, form_dict, ""))) {
      result.status = PelRedactStatus::limit_reached;
      return result;
    }
    copy_of[d] = result.forms.size();
    PelFormCopy copy;
    copy.source_object = drawing.form->object_number;
    result.forms.push_back(std::move(copy));
    const size_t holder = probe_resources_holder(probe, static_cast<size_t>(drawing.parent));
    if (drawing.kind != PelProbeDrawingKind::form) {
      // Its resource name stays and names the copy, in the resources of this page alone.
      PelReplacedResource replaced{drawing.kind == PelProbeDrawingKind::mask, drawing.name,
                                   copy_of[d]};
      (holder == 0 ? result.replaced : result.forms[copy_of[holder]].replaced)
          .push_back(std::move(replaced));
      continue;
    }
    const std::string name = fresh_copy_name(namer, holder, "/XObject", kCopyNamePrefix);
    const PelProbeOperator& draw = probe.operators[drawing.do_operator];
    edits[static_cast<size_t>(drawing.parent)].push_back(
        {draw.start, draw.end, " /" + name + " Do\n"});
    if (holder == 0) {
      result.xobjects.emplace_back(name, copy_of[d]);
    } else {
      result.forms[copy_of[holder]].xobjects.emplace_back(name, copy_of[d]);
    }
  }
  drop_unused_originals(probe, changed, copy_of, page_content, result);
  for (size_t holder = 0; holder < drawings; ++holder) {
    if (property_copies.added[holder].empty()) continue;
    PelFormCopy* form = holder == 0 ? nullptr : &result.forms[copy_of[holder]];
    auto& added = form == nullptr ? result.properties : form->properties;
    auto& dropped = form == nullptr ? result.dropped_properties : form->dropped_properties;
    added = std::move(property_copies.added[holder]);
    dropped = std::move(property_copies.dropped[holder]);
  }
  drop_listed_originals(document, page_index, probe, changed, copy_of, result);
  result.content = edits[0].empty() ? page_content : apply_operator_edits(page_content, edits[0]);
  for (size_t d = 1; d < drawings; ++d) {
    if (!changed[d]) continue;
    result.forms[copy_of[d]].content = apply_operator_edits(*probe.drawings[d].content, edits[d]);
  }
  return result;
}

}  // namespace

PelRedactRect matrix_rect_bbox(const PelRedactRect& rect, const PelMatrix& m) {
  const float xs[4] = {rect[0], rect[0], rect[2], rect[2]};
  const float ys[4] = {rect[1], rect[3], rect[1], rect[3]};
  PelRedactRect box{};
  for (int i = 0; i < 4; ++i) {
    const float x = m[0] * xs[i] + m[2] * ys[i] + m[4];
    const float y = m[1] * xs[i] + m[3] * ys[i] + m[5];
    if (i == 0) {
      box = {x, y, x, y};
    } else {
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  }
  return box;
}

PelRedactedPage redact_page_content(PelPdfDocument& document, int32_t page_index,
                                    const std::vector<PelRedactRect>& rects,
                                    const PelMatrix& display_matrix) {
  PelRedactedPage result;
  bool complete = true;
  const std::vector<uint8_t> content = collect_page_content(document, page_index, &complete);
  if (!complete) {
    result.status = PelRedactStatus::undecodable;
    return result;
  }
  if (content.empty()) return result;
  // A page dictionary or resources whose values nest past what the value readers follow cannot
  // be written back whole, while the page reads still find the text through them.
  if (dict_too_deep(document.load_object(document.page_objects[static_cast<size_t>(page_index)])
                        .dict_text) ||
      dict_too_deep(page_resources_text(document, page_index))) {
    result.status = PelRedactStatus::limit_reached;
    return result;
  }
  PelGlyphSourceProbe probe;
  const PelMatrix inverse = inverse_of(display_matrix);
  probe.areas.reserve(rects.size());
  for (const PelRedactRect& rect : rects) probe.areas.push_back(matrix_rect_bbox(rect, inverse));
  const PelPageContentMaps content_maps = collect_page_content_maps(document, page_index);
  if (page_forms_left_out(document, page_index)) {
    result.status = PelRedactStatus::limit_reached;
    return result;
  }
  PelPaintedStreamCache painted;
  PelGlyphInkReader ink_reader;
  PelFontNumbersByWidths font_numbers;
  probe.resolve_ink = [&](const CodeWidthMap* font, int32_t code) {
    const int32_t number = font_number_of_widths(document, font_numbers, font);
    return number == 0 ? PelGlyphInk{} : read_glyph_ink(document, ink_reader, number, code);
  };
  probe.resolve_reach = [&](const CodeWidthMap* font) {
    const int32_t number = font_number_of_widths(document, font_numbers, font);
    return number == 0 ? PelGlyphInk{} : read_font_reach(document, ink_reader, number);
  };
  probe_page(document, page_index, content, probe, content_maps, painted);
  if (probe.limit_reached) {
    result.status = PelRedactStatus::limit_reached;
    return result;
  }
  return assemble_page(document, page_index, content, probe, content_maps.resources.properties);
}

}  // namespace PelExtract
