#include "extract/page_drawing_budget.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extract/annotation_appearances.h"
#include "extract/drawing_events.h"
#include "extract/page_box.h"
#include "extract/page_extraction.h"
#include "extract/page_resources.h"
#include "extract/pattern_tiles.h"
#include "extract/renderer_values.h"
#include "extract/shading_work.h"
#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/encodings.h"

namespace PelExtract {

namespace {

struct PelType3Glyphs {
  std::map<int32_t, int32_t> procedure_by_code;  // empty for a font that is not Type3
  std::string resources;
  PelMatrix font_matrix{0.001f, 0, 0, 0.001f, 0, 0};
};

struct PelResourceNames {
  std::map<std::string, int32_t> xobjects;
  std::map<std::string, int32_t> fonts;
  std::map<std::string, int32_t> patterns;
  std::map<std::string, std::string> shadings;  // a reference, or a dictionary written in place
  // ExtGState names to the groups of their soft masks (0: /SMask /None), read at the first gs.
  std::map<std::string, int32_t> mask_groups;
  bool mask_groups_read = false;
};

// What of the graphics state multiplies drawing; q saves it and Q restores it.
struct PelPaintState {
  PelMatrix ctm{1, 0, 0, 1, 0, 0};  // from the stream's space to the page's default space
  int32_t fill_pattern = 0;         // tiling patterns filled and stroked with, by object number
  int32_t stroke_pattern = 0;
  int32_t fill_shading = 0;  // shading patterns filled and stroked with, by object number
  int32_t stroke_shading = 0;
  int32_t mask = 0;  // the group of the soft mask every object drawn is masked with
  float font_size = 0;
  PelMatrix text{1, 0, 0, 1, 0, 0};  // Tm, and the start of the line it moves by
  PelMatrix line{1, 0, 0, 1, 0, 0};
  float leading = 0;
  float text_scale = 1;  // Tz / 100
  float line_width = 1;
  // Whether the clip is shared with an object drawn or a saved state: the renderer copies a shared
  // clip's paths to add one.
  bool clip_shared = true;
  int64_t clip_items = 0;  // paths and glyphs the clip holds: the renderer copies them all to add one
  int64_t clip_glyphs = 0;  // of them glyphs: each object drawn is clipped to every one
};

// The number at `position`, 0 for anything else. Read without the lexer's value: every cm and Tf
// of every stream drawn comes here.
float number_at(const std::vector<uint8_t>& content, size_t position) {
  const char* first = reinterpret_cast<const char*>(content.data()) + position;
  const char* last = reinterpret_cast<const char*>(content.data()) + content.size();
  if (first < last && *first == '+') ++first;
  float value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
  return error == std::errc() && std::isfinite(value) ? value : 0;
}

// The number at `position` after any space, and `position` moved past it.
float next_number(const std::vector<uint8_t>& content, size_t& position) {
  skip_content_space_and_comments(content, position);
  const float value = number_at(content, position);
  skip_content_value(content, position);
  return value;
}

PelMatrix matrix_at(const std::vector<uint8_t>& content, size_t position) {
  PelMatrix m;
  for (float& value : m) value = next_number(content, position);
  return m;
}

int64_t saturated_sum(int64_t a, int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// width x height, each a count of samples, within int64.
int64_t saturated_product(double width, double height) {
  const double product = width * height;
  return product >= static_cast<double>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(product);
}

// How much the matrix scales lengths at most.
float matrix_scale(const PelMatrix& m) {
  return std::max(std::hypot(m[0], m[1]), std::hypot(m[2], m[3]));
}

PelBox intersected(const PelBox& a, const PelBox& b) {
  return {std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
}

PelBox normalized(const PelBox& box) {
  return {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
          std::max(box[1], box[3])};
}

struct PelDrawingWalk {
  PelDrawingWalk(PelPdfDocument& measured, PelDrawingWork measured_work)
      : document(measured), work(measured_work) {}

  PelPdfDocument& document;
  PelDrawingWork work;
  PelBox page_area{};  // the page's media box: no tile is drawn beyond it
  PelDrawingCost cost;
  std::unordered_map<int32_t, std::shared_ptr<const PelDrawnStream>> streams;
  // By the address of the resources text: every text lives as long as the walk (the page's, and
  // those of the streams and fonts held here), and comparing long texts again and again would
  // cost as much as a web of forms multiplies them.
  std::unordered_map<const std::string*, PelResourceNames> names;
  std::unordered_map<int32_t, PelType3Glyphs> fonts;
  std::vector<std::string> direct_fonts;  // font -2 is the first, -3 the next
  // Type3 fonts whose glyphs are being drawn, glyph inside glyph: pdfium draws none of them inside
  // its own glyphs. A form, a pattern's cell, a mask's group or an appearance starts anew.
  std::unordered_set<int32_t> type3_drawing;
  // Glyph procedures loaded (pdfium parses a glyph once per font when it needs its width).
  std::set<std::pair<int32_t, int32_t>> glyphs_loaded;
  std::unordered_map<int32_t, int64_t> image_samples;  // by object number, its mask's included
  std::unordered_map<std::string, PelShadingWork> shadings;  // by the value naming the shading
  // Operators of one drawing of a pattern's cell or a mask's group, by its object number: the
  // renderer draws it again for every object painted with it, and for every tile.
  std::unordered_map<int32_t, int64_t> painted_costs;
  std::unordered_set<int32_t> painting;  // cells and groups being drawn, inside one another

  bool drawing() const { return work == PelDrawingWork::drawing; }

  // Walks `stream` as walk() does, with no Type3 glyph being drawn around it.
  void walk_apart(const PelDrawnStream& stream, const std::string& resources, int32_t font,
                  int32_t depth, int64_t marked_depth, const PelPaintState& state,
                  int32_t painted_depth) {
    std::unordered_set<int32_t> around;
    around.swap(type3_drawing);
    walk(stream, resources, font, depth, marked_depth, state, painted_depth);
    type3_drawing.swap(around);
  }

  PelResourceNames& names_of(const std::string& resources) {
    auto found = names.find(&resources);
    if (found != names.end()) return found->second;
    PelResourceNames entry;
    entry.xobjects = parse_name_reference_map(dict_of_key(document, resources, "/XObject", false));
    // A font written inside the dictionary is known by a number below -1 (direct_fonts).
    for (const auto& [name, value] : parse_dict_entries(dict_of_key(document, resources, "/Font",
                                                                     false))) {
      int32_t number = -1;
      if (parse_reference_text(value, &number) && number > 0) {
        entry.fonts[name] = number;
      } else if (value.starts_with("<<")) {
        direct_fonts.push_back(value);
        entry.fonts[name] = -static_cast<int32_t>(direct_fonts.size()) - 1;
      }
    }
    entry.patterns = parse_name_reference_map(dict_of_key(document, resources, "/Pattern", false));
    entry.shadings = parse_dict_entries(dict_of_key(document, resources, "/Shading", false));
    return names.emplace(&resources, std::move(entry)).first->second;
  }

  const std::map<std::string, int32_t>& mask_groups_of(const std::string& resources) {
    PelResourceNames& known = names_of(resources);
    if (!known.mask_groups_read) {
      known.mask_groups_read = true;
      const std::string states = dict_of_key(document, resources, "/ExtGState", false);
      for (const auto& [name, value] : parse_dict_entries(states)) {
        const std::string state = dict_of_key(document, "<< /V " + value + " >>", "/V", false);
        if (name_value_of_key(state, "/SMask") == "None") {
          known.mask_groups[name] = 0;
          continue;
        }
        const int32_t group = reference_of_key(dict_of_key(document, state, "/SMask", false), "/G");
        if (group > 0) known.mask_groups[name] = group;
      }
    }
    return known.mask_groups;
  }

  // The tiling pattern the event names, by object number; 0 for none or another kind.
  int32_t tiling_pattern_of(const PelDrawnStream& stream, const PelDrawingEvent& event,
                            const std::string& resources) {
    const PelResourceNames& known = names_of(resources);
    auto found = known.patterns.find(operand_name(stream.content, event));
    if (found == known.patterns.end()) return 0;
    const PelDrawnStream* cell = stream_of(found->second, false);
    return cell != nullptr && cell->tiling_pattern ? found->second : 0;
  }

  // The shading pattern the event names, by object number; 0 for none or another kind.
  int32_t shading_pattern_of(const PelDrawnStream& stream, const PelDrawingEvent& event,
                             const std::string& resources) {
    const PelResourceNames& known = names_of(resources);
    auto found = known.patterns.find(operand_name(stream.content, event));
    if (found == known.patterns.end()) return 0;
    const std::string dict = document.load_object(found->second).dict_text;
    return resolved_number(document, dict, "/PatternType", 0) == 2 ? found->second : 0;
  }

  // The shading of the shading pattern `pattern` (0: none) drawn over `area`, the pattern's space
  // being the default space of the stream drawn `base` onto the page.
  void draw_shading_pattern(int32_t pattern, const PelBox& area, const PelMatrix& base,
                            int32_t painted_depth) {
    if (pattern <= 0) return;
    const std::string dict = document.load_object(pattern).dict_text;
    const std::map<std::string, std::string> entries = parse_dict_entries(dict);
    const auto shading = entries.find("Shading");
    if (shading == entries.end()) return;
    PelMatrix matrix{1, 0, 0, 1, 0, 0};
    std::string array;
    if (number_array_value_of_key(document, dict, "/Matrix", array)) parse_matrix_array(array, matrix);
    const PelShadingWork& work = shading_named(shading->second);
    draw_shading(work, concat_matrix(work.matrix, concat_matrix(matrix, base)), area,
                 painted_depth);
  }

  const PelShadingWork& shading_named(const std::string& value) {
    auto found = shadings.find(value);
    if (found == shadings.end()) found = shadings.emplace(value, shading_work(document, value)).first;
    return found->second;
  }

  // Samples of the image XObject `number` and of its soft mask; 0 for no image.
  int64_t image_samples_of(int32_t number) {
    auto found = image_samples.find(number);
    if (found != image_samples.end()) return found->second;
    const auto samples = [&](std::string_view dict) -> int64_t {
      if (resolved_name(document, dict, "/Subtype") != "Image") return 0;
      const double width = resolved_number(document, dict, "/Width", 0);
      const double height = resolved_number(document, dict, "/Height", 0);
      return width > 0 && height > 0 ? saturated_product(width, height) : 0;
    };
    const std::string dict = document.load_object(number).dict_text;
    int64_t total = samples(dict);
    const int32_t mask = reference_of_key(dict, "/SMask");
    if (total > 0 && mask > 0 && mask != number)
      total = saturated_sum(total, samples(document.load_object(mask).dict_text));
    return image_samples.emplace(number, total).first->second;
  }

  // Work finer than an operator (image samples, function steps), counted as operators.
  void add_fine_steps(int64_t steps) {
    add_operators(steps / kDrawingFineStepsPerOperator + (steps % kDrawingFineStepsPerOperator != 0));
  }

  // A shading drawn over `area` (the page's space), from a stream drawn `base` onto the page.
  void draw_shading(const PelShadingWork& shading, const PelMatrix& to_page, const PelBox& area,
                    int32_t painted_depth) {
    add_fine_steps(shading.steps);
    if (shading.steps_per_pixel <= 0) return;
    const PelBox covered = intersected(intersected(mapped_box(normalized(shading.domain), to_page),
                                                   normalized(area)),
                                       normalized(page_area));
    if (covered[0] >= covered[2] || covered[1] >= covered[3]) return;
    const double steps = static_cast<double>(covered[2] - covered[0]) *
                         static_cast<double>(covered[3] - covered[1]) * shading.steps_per_pixel;
    // Inside a pattern's cell or a mask's group it is counted at the page's own size, as part of
    // the cost that every drawing of the cell counts again.
    if (painted_depth > 0) {
      add_fine_steps(static_cast<int64_t>(std::min(steps, static_cast<double>(INT64_MAX / 2))));
    } else {
      cost.area_steps += steps;
    }
  }

  // The form or glyph procedure `number`, read once; null when it is no stream (or, with
  // `forms_only`, no form).
  const PelDrawnStream* stream_of(int32_t number, bool forms_only) {
    auto found = streams.find(number);
    if (found == streams.end()) {
      std::shared_ptr<PelDrawnStream> stream;
      const PelPdfObject object = document.load_object(number);
      const std::string& dict = object.dict_text;
      if (object.has_stream &&
          (!forms_only || resolved_name(document, dict, "/Subtype") == "Form")) {
        stream = std::make_shared<PelDrawnStream>();
        stream->content = decoded_or_stored(document, object, dict);
        stream->resources = dict_of_key(document, dict, "/Resources", false);
        stream->number = number;
        std::string matrix;
        if (number_array_value_of_key(document, dict, "/Matrix", matrix))
          parse_matrix_array(matrix, stream->matrix);
        std::string box;
        if (number_array_value_of_key(document, dict, "/BBox", box)) parse_rect_array(box, stream->box);
        stream->tiling_pattern = resolved_number(document, dict, "/PatternType", 0) == 1;
        stream->x_step = resolved_number(document, dict, "/XStep", 0.0);
        stream->y_step = resolved_number(document, dict, "/YStep", 0.0);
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
    const std::string dict = font > 0 ? document.load_object(font).dict_text
                                      : direct_fonts[static_cast<size_t>(-font - 2)];
    if (resolved_name(document, dict, "/Subtype") == "Type3") {
      const std::map<std::string, int32_t> procedures =
          parse_name_reference_map(dict_of_key(document, dict, "/CharProcs", false));
      for (const auto& [code, name] : type3_glyph_names(dict)) {
        auto procedure = procedures.find(name);
        if (procedure != procedures.end()) glyphs.procedure_by_code[code] = procedure->second;
      }
      glyphs.resources = dict_of_key(document, dict, "/Resources", false);
      PelMatrix matrix;
      std::string array;
      if (number_array_value_of_key(document, dict, "/FontMatrix", array) &&
          parse_matrix_array(array, matrix)) {
        glyphs.font_matrix = matrix;
      }
    }
    return fonts.emplace(font, std::move(glyphs)).first->second;
  }

  // The glyph name of each code of a Type3 font, as pdfium reads them: its base encoding (a name,
  // or /BaseEncoding of an encoding dictionary), then /Differences; values given by reference.
  std::map<int32_t, std::string> type3_glyph_names(const std::string& font) {
    std::map<int32_t, std::string> names;
    std::string base = resolved_name(document, font, "/Encoding");
    const std::string encoding = dict_of_key(document, font, "/Encoding", false);
    if (base.empty() && !encoding.empty()) base = resolved_name(document, encoding, "/BaseEncoding");
    const PelGlyphNameTable* table = base == "StandardEncoding"  ? &kStandardEncodingNames
                                     : base == "WinAnsiEncoding" ? &kWinAnsiEncodingNames
                                     : base == "MacRomanEncoding" ? &kMacRomanEncodingNames
                                     : base == "MacExpertEncoding" ? &kMacExpertEncodingNames
                                                                   : nullptr;
    if (table != nullptr) {
      for (int32_t code = 0; code < 256; ++code) {
        if ((*table)[static_cast<size_t>(code)] != nullptr)
          names[code] = (*table)[static_cast<size_t>(code)];
      }
    }
    std::string differences;
    if (!encoding.empty() && array_value_of_key(document, encoding, "/Differences", differences)) {
      for (const auto& [code, name] : differences_glyph_names("<< /Differences " + differences +
                                                              " >>")) {
        if (code >= 0 && code <= 255) names[code] = decode_pdf_name(name);
      }
    }
    return names;
  }

  bool enter_drawing() {
    if (++cost.forms_drawn > kContentMaxFormsPerPage) cost.within_budget = false;
    return cost.within_budget;
  }

  void add_operators(int64_t operators) {
    cost.operators += std::min(operators, kContentMaxOperatorsPerPage + 1);
    if (cost.operators > kContentMaxOperatorsPerPage) cost.within_budget = false;
  }

  void draw_glyphs(const PelDrawnStream& stream, const PelDrawingEvent& event, int32_t font,
                   const std::string& resources, int32_t depth, int64_t marked_depth,
                   const PelPaintState& state, int32_t painted_depth) {
    const PelType3Glyphs& glyphs = type3_glyphs(font);
    if (glyphs.procedure_by_code.empty() || depth >= kXObjectMaxNesting) return;
    if (!type3_drawing.insert(font).second) return;
    const bool loading = !drawing();
    const std::string codes = shown_codes(stream.content, event);
    // Glyph space to the page: the font matrix, the font size and scale, the text matrix.
    PelPaintState glyph_state = state;
    glyph_state.ctm = concat_matrix(
        glyphs.font_matrix,
        concat_matrix({state.font_size * state.text_scale, 0, 0, state.font_size, 0, 0},
                      concat_matrix(state.text, state.ctm)));
    for (const unsigned char code : codes) {
      auto procedure = glyphs.procedure_by_code.find(code);
      if (procedure == glyphs.procedure_by_code.end()) continue;
      const PelDrawnStream* glyph = stream_of(procedure->second, false);
      if (glyph == nullptr) continue;
      // Loading parses a glyph once, for its width; drawing draws it every time it is shown.
      if (loading && !glyphs_loaded.emplace(font, procedure->second).second) continue;
      if (!enter_drawing()) break;
      walk(*glyph, glyphs.resources.empty() ? resources : glyphs.resources, font, depth + 1,
           marked_depth + event.marked_depth, glyph_state, painted_depth);
      if (!cost.within_budget) break;
    }
    type3_drawing.erase(font);
  }

  // `times` drawings of a pattern's cell or a mask's group, `to_page` mapping its space to the
  // page's. Its first drawing is walked and its cost kept; later ones count that cost again. One
  // drawn inside itself, or too deep inside others, is refused: the renderer would not end.
  void draw_painted(const PelDrawnStream& painted, const std::string& resources, int32_t font,
                    int32_t depth, int64_t marked_depth, const PelMatrix& to_page,
                    int32_t painted_depth, int64_t times) {
    if (times <= 0 || depth >= kXObjectMaxNesting) return;
    if (painting.count(painted.number) || painted_depth >= kDrawingMaxPaintedNesting) {
      cost.within_budget = false;
      return;
    }
    auto known = painted_costs.find(painted.number);
    if (known == painted_costs.end()) {
      if (!enter_drawing()) return;
      const int64_t before = cost.operators;
      painting.insert(painted.number);
      PelPaintState start;
      start.ctm = to_page;
      walk_apart(painted, painted.resources.empty() ? resources : painted.resources, font,
                 depth + 1, marked_depth, start, painted_depth + 1);
      painting.erase(painted.number);
      if (!cost.within_budget) return;
      known = painted_costs.emplace(painted.number, std::max<int64_t>(1, cost.operators - before))
                  .first;
      --times;
    }
    const int64_t each = known->second;
    add_operators(times > (kContentMaxOperatorsPerPage + 1) / each
                      ? kContentMaxOperatorsPerPage + 1
                      : times * each);
  }

  void draw_mask(const PelPaintState& state, const std::string& resources, int32_t font,
                 int32_t depth, int64_t marked_depth, int32_t painted_depth) {
    if (state.mask <= 0) return;
    const PelDrawnStream* group = stream_of(state.mask, true);
    if (group != nullptr)
      draw_painted(*group, resources, font, depth, marked_depth,
                   concat_matrix(group->matrix, state.ctm), painted_depth, 1);
  }

  // pdfium numbers the first and last cell of each row and column of a fill with ints, from the
  // area's edges divided by the steps: where an edge lies further than an int counts from the
  // pattern's origin (a step of a ten-millionth of a unit across a page), the numbers it gets
  // make no row of cells, and it draws the fill at once.
  static bool beyond_pdfium_cell_numbers(const PelBox& area, const PelMatrix& pattern_to_page,
                                         double x_step, double y_step) {
    PelMatrix to_pattern;
    if (!inverse_matrix(pattern_to_page, to_pattern)) return false;
    const PelBox cells = mapped_box(area, to_pattern);
    constexpr double kCellNumbers = 2147483647.0;
    const auto beyond = [&](double edge, double step) {
      step = std::fabs(step);
      return step > 0 && std::fabs(edge / step) >= kCellNumbers;
    };
    return beyond(cells[0], x_step) || beyond(cells[2], x_step) || beyond(cells[1], y_step) ||
           beyond(cells[3], y_step);
  }

  // The cells of `pattern` that fill `area` (the page's space), `times` over.
  void draw_pattern(int32_t pattern, const PelBox& area, const PelMatrix& base,
                    const std::string& resources, int32_t font, int32_t depth,
                    int64_t marked_depth, int32_t painted_depth, int64_t times) {
    const PelDrawnStream* cell = stream_of(pattern, false);
    if (cell == nullptr) return;
    const PelBox drawn = intersected(normalized(area), normalized(page_area));
    if (drawn[0] > drawn[2] || drawn[1] > drawn[3]) return;
    const PelMatrix to_page = concat_matrix(cell->matrix, base);
    if (beyond_pdfium_cell_numbers(drawn, to_page, cell->x_step, cell->y_step)) return;
    const int64_t tiles = pattern_tiles(drawn, to_page, cell->x_step, cell->y_step);
    const int64_t drawings = tiles > INT64_MAX / std::max<int64_t>(times, 1)
                                 ? INT64_MAX
                                 : tiles * std::max<int64_t>(times, 0);
    draw_painted(*cell, resources, font, depth, marked_depth, to_page, painted_depth, drawings);
  }

  void add_to_clip(PelPaintState& state, int64_t items) {
    if (state.clip_shared) add_operators(state.clip_items);
    state.clip_shared = false;
    state.clip_items += items;
  }

  // Forms and glyphs drawn inside one another are followed to extraction's collection depth,
  // deeper than pdfium goes; one that draws itself is followed like any other, so that a cycle
  // drawn more than once at each turn runs out of budget as its drawing would, while one drawn
  // once at each turn ends at that depth (pdfium ends it sooner). `state` is the graphics state
  // the stream starts with; the patterns it names are laid out from that start's matrix.
  void walk(const PelDrawnStream& stream, const std::string& resources, int32_t font,
            int32_t depth, int64_t marked_depth, PelPaintState state, int32_t painted_depth) {
    cost.operators += stream.operators + stream.marked_copying +
                      stream.marked_opened * std::min<int64_t>(marked_depth, UINT32_MAX);
    cost.content_bytes += static_cast<int64_t>(stream.content.size());
    if (cost.operators > kContentMaxOperatorsPerPage ||
        cost.content_bytes > kContentMaxBytesPerPage) {
      cost.within_budget = false;
      return;
    }
    const PelMatrix base = state.ctm;
    std::vector<PelPaintState> saved;
    // An object drawn: masked and clipped.
    const auto paint = [&] {
      state.clip_shared = true;
      if (!drawing()) return;
      add_operators(state.clip_glyphs);
      draw_mask(state, resources, font, depth, marked_depth, painted_depth);
    };
    const auto pattern = [&](int32_t number, const PelBox& area, int64_t times) {
      if (number > 0)
        draw_pattern(number, area, base, resources, font, depth, marked_depth, painted_depth,
                     times);
    };
    for (const PelDrawingEvent& event : stream.events) {
      switch (event.kind) {
        case PelDrawingEventKind::save:
          state.clip_shared = true;
          if (saved.size() < kContentMaxGraphicsStateDepth) saved.push_back(state);
          break;
        case PelDrawingEventKind::begin_text:
          state.text = state.line = PelMatrix{1, 0, 0, 1, 0, 0};
          break;
        case PelDrawingEventKind::text_matrix:
          state.text = state.line = matrix_at(stream.content, event.extra);
          break;
        case PelDrawingEventKind::text_move: {
          size_t at = event.extra;
          const float tx = next_number(stream.content, at);
          const float ty = next_number(stream.content, at);
          if (event.begin == 1) state.leading = -ty;
          state.text = state.line = concat_matrix({1, 0, 0, 1, tx, ty}, state.line);
          break;
        }
        case PelDrawingEventKind::next_line:
          state.text = state.line = concat_matrix({1, 0, 0, 1, 0, -state.leading}, state.line);
          break;
        case PelDrawingEventKind::set_number: {
          size_t at = event.extra;
          const float value = next_number(stream.content, at);
          if (event.begin == kLeading) state.leading = value;
          if (event.begin == kTextScale) state.text_scale = value / 100;
          if (event.begin == kLineWidth) state.line_width = std::fabs(value);
          break;
        }
        case PelDrawingEventKind::restore:
          if (!saved.empty()) {
            state = saved.back();
            saved.pop_back();
          }
          break;
        case PelDrawingEventKind::concat:
          state.ctm = concat_matrix(matrix_at(stream.content, event.extra), state.ctm);
          break;
        case PelDrawingEventKind::fill_color:
          state.fill_pattern = state.fill_shading = 0;
          break;
        case PelDrawingEventKind::stroke_color:
          state.stroke_pattern = state.stroke_shading = 0;
          break;
        case PelDrawingEventKind::select_pattern:
          state.fill_pattern = tiling_pattern_of(stream, event, resources);
          state.fill_shading = shading_pattern_of(stream, event, resources);
          break;
        case PelDrawingEventKind::select_stroke_pattern:
          state.stroke_pattern = tiling_pattern_of(stream, event, resources);
          state.stroke_shading = shading_pattern_of(stream, event, resources);
          break;
        case PelDrawingEventKind::set_state: {
          const std::map<std::string, int32_t>& groups = mask_groups_of(resources);
          auto found = groups.find(operand_name(stream.content, event));
          if (found != groups.end()) state.mask = found->second;
          break;
        }
        case PelDrawingEventKind::clip_path:
          add_to_clip(state, 1);
          break;
        case PelDrawingEventKind::clip_text:
          add_to_clip(state, event.extra);
          state.clip_glyphs += event.extra;
          break;
        case PelDrawingEventKind::paint_path: {
          paint();
          if (!drawing() || (state.fill_pattern == 0 && state.stroke_pattern == 0 &&
                             state.fill_shading == 0 && state.stroke_shading == 0)) {
            break;
          }
          PelBox area = page_area;
          path_box(std::span(stream.content).subspan(event.begin, event.end - event.begin),
                   state.ctm, area);
          // A stroke paints half its width beyond the path's points.
          const float reach = state.line_width / 2 * matrix_scale(state.ctm);
          const PelBox stroked{area[0] - reach, area[1] - reach, area[2] + reach, area[3] + reach};
          if (event.extra & 1) {
            pattern(state.fill_pattern, area, 1);
            draw_shading_pattern(state.fill_shading, area, base, painted_depth);
          }
          if (event.extra & 2) {
            pattern(state.stroke_pattern, stroked, 1);
            draw_shading_pattern(state.stroke_shading, stroked, base, painted_depth);
          }
          break;
        }
        case PelDrawingEventKind::inline_image:
          paint();
          if (drawing()) add_fine_steps(saturated_product(event.begin, event.end));
          break;
        case PelDrawingEventKind::shade: {
          paint();
          if (!drawing()) break;
          const auto found = names_of(resources).shadings.find(operand_name(stream.content, event));
          if (found == names_of(resources).shadings.end()) break;
          const PelShadingWork& shading = shading_named(found->second);
          draw_shading(shading, concat_matrix(shading.matrix, state.ctm), page_area,
                       painted_depth);
          break;
        }
        case PelDrawingEventKind::set_font: {
          const PelResourceNames& known = names_of(resources);
          auto found = known.fonts.find(operand_name(stream.content, event));
          font = found == known.fonts.end() ? -1 : found->second;
          state.font_size = number_at(stream.content, event.extra);
          break;
        }
        case PelDrawingEventKind::show_text:
          paint();
          if (drawing() && state.fill_pattern != 0) {
            // Each glyph is its own path filled with the pattern.
            const PelBox glyph =
                mapped_box({0, 0, state.font_size * state.text_scale, state.font_size},
                           concat_matrix(state.text, state.ctm));
            pattern(state.fill_pattern, glyph,
                    static_cast<int64_t>(shown_codes(stream.content, event).size()));
          }
          if (font != -1)
            draw_glyphs(stream, event, font, resources, depth, marked_depth, state,
                        painted_depth);
          break;
        case PelDrawingEventKind::draw_xobject: {
          paint();
          if (depth >= kXObjectMaxNesting) break;
          const PelResourceNames& known = names_of(resources);
          auto found = known.xobjects.find(operand_name(stream.content, event));
          if (found == known.xobjects.end()) break;
          const PelDrawnStream* form = stream_of(found->second, true);
          if (form == nullptr) {
            // An image: the renderer reads every sample each time it draws it.
            if (drawing()) add_fine_steps(image_samples_of(found->second));
            break;
          }
          if (!enter_drawing()) return;
          PelPaintState inner = state;
          inner.ctm = concat_matrix(form->matrix, state.ctm);
          inner.mask = 0;  // the form is masked as one object
          walk_apart(*form, form->resources.empty() ? resources : form->resources, font,
                     depth + 1, marked_depth + event.marked_depth, inner, painted_depth);
          break;
        }
      }
      if (!cost.within_budget) return;
    }
  }

  // The matrix that maps an appearance's box, as its matrix places it, onto the annotation's
  // rectangle.
  static PelMatrix onto_rect(const PelDrawnStream& form, const PelBox& rect) {
    const PelBox box = mapped_box(normalized(form.box), form.matrix);
    const PelBox target = normalized(rect);
    const float width = box[2] - box[0];
    const float height = box[3] - box[1];
    if (!(width > 0) || !(height > 0)) return {1, 0, 0, 1, target[0], target[1]};
    const float sx = (target[2] - target[0]) / width;
    const float sy = (target[3] - target[1]) / height;
    return {sx, 0, 0, sy, target[0] - box[0] * sx, target[1] - box[1] * sy};
  }

  // The normal appearance of every annotation of the page, drawn as a form after the page.
  void walk_appearances(int32_t page_object, const std::string& page_resources) {
    const std::vector<PelAnnotationAppearance> appearances =
        appearance_streams(document, page_object);
    if (static_cast<int64_t>(appearances.size()) > kDrawingMaxAnnotationsPerPage) {
      cost.within_budget = false;
      return;
    }
    for (const PelAnnotationAppearance& appearance : appearances) {
      const PelDrawnStream* form = stream_of(appearance.stream, false);
      if (form == nullptr) continue;
      if (!enter_drawing()) return;
      PelPaintState start;
      start.ctm = concat_matrix(form->matrix, onto_rect(*form, appearance.rect));
      walk_apart(*form, form->resources.empty() ? page_resources : form->resources, -1, 1, 0,
                 start, 0);
      if (!cost.within_budget) return;
    }
  }
};

}  // namespace

bool render_within_budget(const PelDrawingCost& cost, float scale) {
  if (!cost.within_budget) return false;
  // A scale that is no number is refused by the render itself.
  if (!(cost.area_steps > 0) || !std::isfinite(scale)) return true;
  const double pixels_per_unit = static_cast<double>(scale) * static_cast<double>(scale);
  const double operators = static_cast<double>(cost.operators) +
                           cost.area_steps * pixels_per_unit /
                               static_cast<double>(kDrawingFineStepsPerOperator);
  return operators <= static_cast<double>(kContentMaxOperatorsPerPage);
}

PelDrawingCost measure_page_drawing(PelPdfDocument& document, int32_t page_index,
                                    PelDrawingWork work) {
  PelDrawingWalk walk(document, work);
  if (page_index < 0 || static_cast<uint64_t>(page_index) >= document.page_count()) return {};
  PelDrawnStream page;
  page.content = collect_page_content(document, page_index);
  // The reads keep content up to a cap; pdfium parses it all.
  if (page.content.size() >= kContentMaxPageBytes) {
    walk.cost.within_budget = false;
    return walk.cost;
  }
  summarize_content(page);
  walk.cost.page_paths = page.painted_paths;
  walk.page_area = collect_page_box(document, page_index).media_box;
  const std::string resources = page_resources_text(document, page_index);
  walk.walk(page, resources, -1, 0, 0, {}, 0);
  // pdfium loads no annotation with the page; it draws their appearances after it.
  if (walk.drawing() && walk.cost.within_budget &&
      static_cast<size_t>(page_index) < document.page_objects.size())
    walk.walk_appearances(document.page_objects[static_cast<size_t>(page_index)], resources);
  return walk.cost;
}

}  // namespace PelExtract
