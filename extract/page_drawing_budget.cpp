#include "extract/page_drawing_budget.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "extract/page_extraction.h"
#include "extract/page_resources.h"
#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// What of a content stream matters to the expansion, in the order the stream does it. An event
// keeps where its operand lies in the stream rather than a copy of it.
enum class PelDrawingEventKind : uint8_t {
  draw_xobject,
  set_font,
  show_text,
  select_pattern,  // scn or SCN naming a pattern: its cell, when it is a tiling one
  set_state,       // gs: the group of the soft mask it sets, if any
};

struct PelDrawingEvent {
  PelDrawingEventKind kind;
  uint32_t begin;  // the operand's bytes in the stream
  uint32_t end;
  uint32_t marked_depth;  // marked-content sequences the stream has open there
};

struct PelDrawnStream {
  std::vector<uint8_t> content;
  int64_t operators = 0;
  int64_t painted_paths = 0;
  // pdfium copies the list of open marked-content sequences at each one it opens: the length of
  // every copy, summed, and the number of sequences opened (each copy also holds those the
  // drawing stream had open).
  int64_t marked_copying = 0;
  int64_t marked_opened = 0;
  std::vector<PelDrawingEvent> events;
  std::string resources;  // empty: the resources of whoever draws it
  bool tiling_pattern = false;
};

struct PelType3Glyphs {
  std::map<int32_t, int32_t> procedure_by_code;  // empty for a font that is not Type3
  std::string resources;
};

struct PelResourceNames {
  std::map<std::string, int32_t> xobjects;
  std::map<std::string, int32_t> fonts;
  std::map<std::string, int32_t> patterns;
  // ExtGState names to the groups of their soft masks, read at the first gs.
  std::map<std::string, int32_t> mask_groups;
  bool mask_groups_read = false;
};

bool paints_path(std::string_view name) {
  return name == "S" || name == "s" || name == "f" || name == "F" || name == "f*" ||
         name == "B" || name == "B*" || name == "b" || name == "b*";
}

bool ends_operator(uint8_t byte) { return is_pdf_whitespace(byte) || is_pdf_delimiter(byte); }

std::string_view stream_text(const std::vector<uint8_t>& content, uint32_t begin, uint32_t end) {
  return {reinterpret_cast<const char*>(content.data()) + begin, end - begin};
}

// The codes a text operand shows: the bytes of its string, or of every string of its array.
std::string shown_codes(const std::vector<uint8_t>& content, const PelDrawingEvent& event) {
  size_t position = event.begin;
  PelContentValue value;
  if (!read_content_value(content, position, value)) return {};
  std::string codes(value.bytes.begin(), value.bytes.end());
  for (const PelContentValue& item : value.items)
    codes.append(item.bytes.begin(), item.bytes.end());
  return codes;
}

// Counts the operators and notes the events; operands are stepped over as the interpreter reads
// them. Content past 4 GiB cannot occur: page and stream sizes are capped far below.
void summarize_content(PelDrawnStream& stream) {
  const std::vector<uint8_t>& content = stream.content;
  const size_t size = std::min<size_t>(content.size(), UINT32_MAX);
  size_t position = 0;
  // Where the last two operands began and ended: the ones Do, Tf and the text operators read.
  size_t last_begin = 0, last_end = 0, previous_begin = 0, previous_end = 0;
  size_t operands = 0;
  uint32_t marked_depth = 0;
  while (true) {
    skip_content_space_and_comments(content, position);
    if (position >= size) break;
    const size_t begin = position;
    if (skip_content_value(content, position)) {
      previous_begin = last_begin;
      previous_end = last_end;
      last_begin = begin;
      last_end = std::min(position, size);
      ++operands;
      continue;
    }
    if (position >= size) break;
    if (is_pdf_delimiter(content[position])) {
      ++position;
      continue;
    }
    while (position < size && !ends_operator(content[position])) ++position;
    const std::string_view name = stream_text(content, static_cast<uint32_t>(begin),
                                              static_cast<uint32_t>(position));
    ++stream.operators;
    auto note = [&](PelDrawingEventKind kind, size_t from, size_t to) {
      stream.events.push_back(
          {kind, static_cast<uint32_t>(from), static_cast<uint32_t>(to), marked_depth});
    };
    if (paints_path(name)) {
      ++stream.painted_paths;
    } else if (name == "BI") {
      skip_inline_image_dict(content, position);
    } else if (name == "BMC" || name == "BDC") {
      ++marked_depth;
      stream.marked_copying += marked_depth;
      ++stream.marked_opened;
    } else if (name == "EMC") {
      if (marked_depth > 0) --marked_depth;
    } else if (name == "Do" && operands >= 1) {
      note(PelDrawingEventKind::draw_xobject, last_begin, last_end);
    } else if (name == "Tf" && operands >= 2) {
      note(PelDrawingEventKind::set_font, previous_begin, previous_end);
    } else if ((name == "scn" || name == "SCN") && operands >= 1 && content[last_begin] == '/') {
      note(PelDrawingEventKind::select_pattern, last_begin, last_end);
    } else if (name == "gs" && operands >= 1) {
      note(PelDrawingEventKind::set_state, last_begin, last_end);
    } else if ((name == "Tj" || name == "'" || name == "\"" || name == "TJ") && operands >= 1) {
      note(PelDrawingEventKind::show_text, last_begin, last_end);
      // Every code shown is work for the renderer, whatever the font maps it to.
      stream.operators += static_cast<int64_t>(shown_codes(content, stream.events.back()).size());
    }
    operands = 0;
  }
}

std::string operand_name(const std::vector<uint8_t>& content, const PelDrawingEvent& event) {
  const std::string_view text = stream_text(content, event.begin, event.end);
  if (text.size() < 2 || text[0] != '/') return {};
  return std::string(text.substr(1));
}

struct PelDrawingWalk {
  PelPdfDocument& document;
  PelDrawingCost cost;
  std::unordered_map<int32_t, std::shared_ptr<const PelDrawnStream>> streams;
  // By the address of the resources text: every text lives as long as the walk (the page's, and
  // those of the streams and fonts held here), and comparing long texts again and again would
  // cost as much as a web of forms multiplies them.
  std::unordered_map<const std::string*, PelResourceNames> names;
  std::unordered_map<int32_t, PelType3Glyphs> fonts;

  PelResourceNames& names_of(const std::string& resources) {
    auto found = names.find(&resources);
    if (found != names.end()) return found->second;
    PelResourceNames entry;
    entry.xobjects = parse_name_reference_map(dict_of_key(document, resources, "/XObject", false));
    entry.fonts = parse_name_reference_map(dict_of_key(document, resources, "/Font", false));
    entry.patterns = parse_name_reference_map(dict_of_key(document, resources, "/Pattern", false));
    return names.emplace(&resources, std::move(entry)).first->second;
  }

  const std::map<std::string, int32_t>& mask_groups_of(const std::string& resources) {
    PelResourceNames& known = names_of(resources);
    if (!known.mask_groups_read) {
      known.mask_groups_read = true;
      const std::string states = dict_of_key(document, resources, "/ExtGState", false);
      for (const auto& [name, value] : parse_dict_entries(states)) {
        const std::string state = dict_of_key(document, "<< /V " + value + " >>", "/V", false);
        const int32_t group = reference_of_key(dict_of_key(document, state, "/SMask", false), "/G");
        if (group > 0) known.mask_groups[name] = group;
      }
    }
    return known.mask_groups;
  }

  // A pattern's cell or a mask's group that the event names, as the renderer draws it.
  const PelDrawnStream* painted_stream_of(const PelDrawnStream& stream,
                                          const PelDrawingEvent& event,
                                          const std::string& resources) {
    const std::string name = operand_name(stream.content, event);
    if (event.kind == PelDrawingEventKind::set_state) {
      const std::map<std::string, int32_t>& groups = mask_groups_of(resources);
      auto found = groups.find(name);
      return found == groups.end() ? nullptr : stream_of(found->second, true);
    }
    const PelResourceNames& known = names_of(resources);
    auto found = known.patterns.find(name);
    if (found == known.patterns.end()) return nullptr;
    const PelDrawnStream* cell = stream_of(found->second, false);
    return cell != nullptr && cell->tiling_pattern ? cell : nullptr;
  }

  // The form or glyph procedure `number`, read once; null when it is no stream (or, with
  // `forms_only`, no form).
  const PelDrawnStream* stream_of(int32_t number, bool forms_only) {
    auto found = streams.find(number);
    if (found == streams.end()) {
      std::shared_ptr<PelDrawnStream> stream;
      const PelPdfObject object = document.load_object(number);
      if (object.has_stream &&
          (!forms_only || name_value_of_key(object.dict_text, "/Subtype") == "Form")) {
        stream = std::make_shared<PelDrawnStream>();
        stream->content = decoded_or_stored(document, object, object.dict_text);
        stream->resources = dict_of_key(document, object.dict_text, "/Resources", false);
        stream->tiling_pattern = int_value_of_key(object.dict_text, "/PatternType", 0) == 1;
        summarize_content(*stream);
      }
      found = streams.emplace(number, std::move(stream)).first;
    }
    return found->second.get();
  }

  const PelType3Glyphs& type3_glyphs(int32_t font) {
    auto found = fonts.find(font);
    if (found != fonts.end()) return found->second;
    PelType3Glyphs glyphs;
    const std::string dict = document.load_object(font).dict_text;
    if (name_value_of_key(dict, "/Subtype") == "Type3") {
      const std::map<std::string, int32_t> procedures =
          parse_name_reference_map(dict_of_key(document, dict, "/CharProcs", false));
      std::string differences;
      array_contents_of_key(dict_of_key(document, dict, "/Encoding", false), "/Differences",
                            differences);
      int32_t code = 0;
      for (const std::string& element : split_array_elements("[" + differences + "]")) {
        if (element.size() > 1 && element[0] == '/') {
          auto procedure = procedures.find(element.substr(1));
          if (procedure != procedures.end() && code >= 0 && code <= 255)
            glyphs.procedure_by_code[code] = procedure->second;
          ++code;
        } else {
          const std::vector<int32_t> number = parse_int_array("[" + element + "]");
          if (!number.empty()) code = number.front();
        }
      }
      glyphs.resources = dict_of_key(document, dict, "/Resources", false);
    }
    return fonts.emplace(font, std::move(glyphs)).first->second;
  }

  bool enter_drawing() {
    if (++cost.forms_drawn > kContentMaxFormsPerPage) cost.within_budget = false;
    return cost.within_budget;
  }

  void draw_glyphs(const PelDrawnStream& stream, const PelDrawingEvent& event, int32_t font,
                   const std::string& resources, int32_t depth, int64_t marked_depth) {
    const PelType3Glyphs& glyphs = type3_glyphs(font);
    if (glyphs.procedure_by_code.empty() || depth >= kXObjectMaxNesting) return;
    const std::string codes = shown_codes(stream.content, event);
    for (const unsigned char code : codes) {
      auto procedure = glyphs.procedure_by_code.find(code);
      if (procedure == glyphs.procedure_by_code.end()) continue;
      const PelDrawnStream* glyph = stream_of(procedure->second, false);
      if (glyph == nullptr) continue;
      if (!enter_drawing()) return;
      walk(*glyph, glyphs.resources.empty() ? resources : glyphs.resources, font, depth + 1,
           marked_depth + event.marked_depth);
      if (!cost.within_budget) return;
    }
  }

  // Forms and glyphs drawn inside one another are followed to extraction's collection depth,
  // deeper than pdfium goes; one that draws itself is followed like any other, so that a cycle
  // drawn more than once at each turn runs out of budget as its drawing would, while one drawn
  // once at each turn ends at that depth (pdfium ends it sooner).
  void walk(const PelDrawnStream& stream, const std::string& resources, int32_t font,
            int32_t depth, int64_t marked_depth) {
    cost.operators += stream.operators + stream.marked_copying +
                      stream.marked_opened * std::min<int64_t>(marked_depth, UINT32_MAX);
    cost.content_bytes += static_cast<int64_t>(stream.content.size());
    if (cost.operators > kContentMaxOperatorsPerPage ||
        cost.content_bytes > kContentMaxBytesPerPage) {
      cost.within_budget = false;
      return;
    }
    for (const PelDrawingEvent& event : stream.events) {
      switch (event.kind) {
        case PelDrawingEventKind::set_font: {
          const PelResourceNames& known = names_of(resources);
          auto found = known.fonts.find(operand_name(stream.content, event));
          font = found == known.fonts.end() ? -1 : found->second;
          break;
        }
        case PelDrawingEventKind::show_text:
          if (font > 0) draw_glyphs(stream, event, font, resources, depth, marked_depth);
          break;
        case PelDrawingEventKind::draw_xobject: {
          if (depth >= kXObjectMaxNesting) break;
          const PelResourceNames& known = names_of(resources);
          auto found = known.xobjects.find(operand_name(stream.content, event));
          if (found == known.xobjects.end()) break;
          const PelDrawnStream* form = stream_of(found->second, true);
          if (form == nullptr) break;
          if (!enter_drawing()) return;
          walk(*form, form->resources.empty() ? resources : form->resources, font, depth + 1,
               marked_depth + event.marked_depth);
          break;
        }
        case PelDrawingEventKind::select_pattern:
        case PelDrawingEventKind::set_state: {
          // Drawn once per selection, as redaction's reading enters them at most that often.
          if (depth >= kXObjectMaxNesting) break;
          const PelDrawnStream* painted = painted_stream_of(stream, event, resources);
          if (painted == nullptr) break;
          if (!enter_drawing()) return;
          walk(*painted, painted->resources.empty() ? resources : painted->resources, font,
               depth + 1, marked_depth + event.marked_depth);
          break;
        }
      }
      if (!cost.within_budget) return;
    }
  }
};

}  // namespace

PelDrawingCost measure_page_drawing(PelPdfDocument& document, int32_t page_index) {
  PelDrawingWalk walk{document, {}, {}, {}, {}};
  if (page_index < 0 || static_cast<uint64_t>(page_index) >= document.page_count()) return {};
  PelDrawnStream page;
  page.content = collect_page_content(document, page_index);
  summarize_content(page);
  walk.cost.page_paths = page.painted_paths;
  const std::string resources = page_resources_text(document, page_index);
  walk.walk(page, resources, -1, 0, 0);
  return walk.cost;
}

}  // namespace PelExtract
