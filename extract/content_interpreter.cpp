/*
 * Interprets content-stream operators to drive text extraction. It tracks the graphics and text
 * state, a path's bounding box and a box-shaped clip, colours and colour spaces, fonts, and marked
 * content, and it reports to the glyph-source probe when there is one. interpret_content_stream
 * seeds a PelInterpreter from a PelContentStart and calls run_content. run_content reads operands
 * into reusable slots until an operator name appears, then passes its packed key to execute.
 * enter_form runs forms, and the pattern cells or mask groups the probe noted, by building a child
 * start and calling interpret_content_stream again. Per-page caps on bytes read, operator work,
 * form depth and forms entered stop the work through budget_exhausted or the probe's
 * limit_reached.
 */
#include "extract/content_interpreter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "extract/actual_text.h"
#include "extract/color_conversion.h"
#include "extract/image_block.h"
#include "extract/text_showing.h"
#include "pdf/content_operands.h"
#include "pdf/limits.h"
#include "pdf/shared_record.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/font_descriptor.h"

namespace PelExtract {

namespace {

// Operators of up to three bytes packed into one integer; longer ones all pack to 0.
constexpr uint32_t op(std::string_view name) {
  // Bytes are packed big-endian: op("Tj") is 0x546A. A four-byte operator packs to 0, matches no
  // case in execute and does nothing.
  uint32_t key = 0;
  for (char c : name) key = (key << 8) | static_cast<uint8_t>(c);
  return name.size() <= 3 ? key : 0;
}

// One static record per device kind, built on first use and shared by every state that selects it.
// Any kind other than RGB and CMYK gets the gray record.
const PelSharedColorSpace& shared_space(ColorSpaceKind kind) {
  static const PelSharedColorSpace gray =
      make_shared_record<const PelColorSpaceDef>(make_color_space_def(ColorSpaceKind::Gray, 1));
  static const PelSharedColorSpace rgb =
      make_shared_record<const PelColorSpaceDef>(make_color_space_def(ColorSpaceKind::RGB, 3));
  static const PelSharedColorSpace cmyk =
      make_shared_record<const PelColorSpaceDef>(make_color_space_def(ColorSpaceKind::CMYK, 4));
  return kind == ColorSpaceKind::RGB ? rgb : kind == ColorSpaceKind::CMYK ? cmyk : gray;
}

PelPoint transform_point(const PelMatrix& m, float x, float y) {
  // The matrix is [a b c d e f] as PDF writes it: x' = a*x + c*y + e and y' = b*x + d*y + f.
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

bool is_operator_end(uint8_t byte) {
  // An operator name runs until the first whitespace or delimiter byte.
  return is_pdf_whitespace(byte) || is_pdf_delimiter(byte);
}

struct PelInterpreter {
  // The run starts with the page, the maps and a default graphics state, and is seeded afterwards
  // from `start`.
  PelInterpreter(PelContentPage& page, const PelContentMaps& maps,
                 const std::vector<uint8_t>& content_bytes, const PelContentStart& run_start)
      : run{page, maps, {}, {}, 0, nullptr}, content(content_bytes), start(run_start) {}

  PelContentRun run;
  const std::vector<uint8_t>& content;
  const PelContentStart& start;
  // The operands of the coming operator: the first slots of operand_slots. Slots keep their
  // storage from operator to operator, and string bytes pass between them through the pool.
  std::span<const PelContentValue> operands;
  std::vector<PelContentValue> operand_slots;
  PelContentValuePool operand_pool;
  std::vector<PelContentValue> named_operands;  // storage of marked_operands()
  // What Tf sets besides the size, by font resource name (the font fields of a state): the same
  // for every Tf of one font.
  std::unordered_map<std::string, PelGraphicsState> selected_fonts;
  const std::string* named_list = nullptr;
  std::vector<PelGraphicsState> saved;
  // saved_overflow lets each Q past the cap undo its q without popping a state saved below the
  // cap.
  size_t saved_overflow = 0;  // q beyond the depth cap whose Q has not come yet
  PelPathBox path;
  bool path_open = false;
  PelPoint current_point{};
  PelPoint subpath_start{};
  bool clip_pending = false;

  PelGraphicsState& gs() { return run.state; }

  // The last `count` operands, when there are that many and all are numbers.
  bool numbers(size_t count, float* out) const {
    // Only the trailing operands are read, and earlier ones are ignored: in "1 2 3 m", the move
    // goes to (2, 3).
    if (operands.size() < count) return false;
    const size_t first = operands.size() - count;
    for (size_t i = 0; i < count; ++i) {
      if (operands[first + i].type != kContentNumber) return false;
      out[i] = static_cast<float>(operands[first + i].number);
    }
    return true;
  }

  const PelContentValue* last(int32_t type) const {
    // Only the final operand is checked, so "/Im1 5 Do" names nothing.
    if (operands.empty() || operands.back().type != type) return nullptr;
    return &operands.back();
  }

  void extend(float x, float y) {
    // Points go through the current matrix before they grow the box, so the path box is in page
    // space.
    const PelPoint p = transform_point(gs().ctm, x, y);
    extend_path_bbox(path, p[0], p[1]);
  }

  void move_line(float tx, float ty) {
    PelTextState& t = gs().text;
    // The offset is in the line matrix's own space. With a line matrix scaled by 2, "10 0 Td"
    // moves 20 units. The text matrix then restarts at the new line start.
    t.line_matrix[4] += t.line_matrix[0] * tx + t.line_matrix[2] * ty;
    t.line_matrix[5] += t.line_matrix[1] * tx + t.line_matrix[3] * ty;
    t.text_matrix = t.line_matrix;
  }

  void show(const PelContentValue& value) {
    show_text_string(run, std::span<const uint8_t>(value.bytes));
  }

  void end_path() {
    // W and W* only mark the clip. It takes effect when the path is painted or ended by n, by
    // intersecting the path's box with any clip already in force. A pending clip with no path
    // points is dropped.
    if (clip_pending && path.valid) {
      PelGraphicsState& state = gs();
      if (state.clip_active) {
        state.clip[0] = std::max(state.clip[0], path.box[0]);
        state.clip[1] = std::max(state.clip[1], path.box[1]);
        state.clip[2] = std::min(state.clip[2], path.box[2]);
        state.clip[3] = std::min(state.clip[3], path.box[3]);
      } else {
        state.clip = path.box;
        state.clip_active = true;
      }
    }
    // The path state is reset after every painting or ending operator, so the next path starts its
    // box afresh.
    clip_pending = false;
    path = {};
    path_open = false;
    current_point = {};
    subpath_start = {};
  }

  // g, G, rg, RG, k and K: the colour and its device space, for fill or stroke.
  void set_device_color(bool fill, int32_t color, ColorSpaceKind kind) {
    (fill ? gs().fill_color : gs().stroke_color) = color;
    (fill ? gs().fill_space : gs().stroke_space) = shared_space(kind);
    (fill ? gs().fill_pattern : gs().stroke_pattern).name.clear();
  }

  // sc, scn, SC and SCN: a pattern name last selects that pattern, numbers alone a colour.
  void select_pattern(PelPatternSelection& pattern) {
    // Without a name as the last operand, the space's numbers set a plain colour and the pattern
    // is deselected.
    const PelContentValue* name = last(kContentName);
    if (name == nullptr) {
      pattern.name.clear();
      return;
    }
    pattern.name = name->name;
    // The pattern's space is the matrix this content run started with, not the current ctm.
    pattern.base = start.ctm ? *start.ctm : kIdentityMatrix;
    pattern.holder = 0;
    if (run.page.probe != nullptr)
      pattern.holder = static_cast<int32_t>(
          probe_resources_holder(*run.page.probe, static_cast<size_t>(start.probe_drawing)));
  }

  void start_probed_operator(PelGlyphSourceProbe& probe, size_t first, size_t end, uint32_t key) {
    // The span covers the operator's operands and its name, from the first operand byte to the end
    // of the name.
    probe.current.drawing = start.probe_drawing;
    probe.current.start = static_cast<uint32_t>(first);
    probe.current.end = static_cast<uint32_t>(end);
    probe.current.kind = key == op("Tj")   ? PelProbeOperatorKind::show_string
                         : key == op("TJ") ? PelProbeOperatorKind::show_array
                         : key == op("'")  ? PelProbeOperatorKind::next_line_show
                         : key == op("\"") ? PelProbeOperatorKind::spacing_show
                                            : PelProbeOperatorKind::other;
    probe.current_index = -1;
    probe.element = 0;
  }

  // The text matrix and text line matrix are no part of the graphics state: a q ... Q inside a
  // text object leaves the text where its last operator put it.
  void restore_graphics_state() {
    // The text matrices are kept across the restore, and all other state comes back from the save.
    const PelMatrix text_matrix = gs().text.text_matrix;
    const PelMatrix line_matrix = gs().text.line_matrix;
    run.state = std::move(saved.back());
    saved.pop_back();
    gs().text.text_matrix = text_matrix;
    gs().text.line_matrix = line_matrix;
  }

  // BDC and DP write their property list inline or name it in the resources' /Properties: the
  // operands with a named one standing inline, as a reader finds its entries.
  // `named_list` is where the list stands in the maps, for a named one.
  std::span<const PelContentValue> marked_operands() {
    named_list = nullptr;
    // A list is looked up only when there are at least two operands and the last is a name, as in
    // "/Span /P1 BDC". Any other case returns the operands as read, with named_list left null.
    if (operands.size() < 2 || operands.back().type != kContentName) return operands;
    const PelPropertyLists& lists = run.maps.resources.properties;
    const auto it = lists.find(operands.back().name);
    if (it == lists.end()) return operands;
    named_list = &it->second;
    // The copy replaces the trailing name with a dictionary value holding the list's text, so
    // "/Span /P1 BDC" is read as "/Span <<...>> BDC".
    named_operands.assign(operands.begin(), operands.end() - 1);
    PelContentValue& list = named_operands.emplace_back();
    list.type = kContentDict;
    list.dict_text = it->second;
    return named_operands;
  }

  void note_pattern_paint(bool fill, bool stroke, bool over_path);
  void note_image_mask_paint();
  void note_text_paint();
  void enter_pending_paints();
  void enter_form(const PelFormXObject& form, const FormXObjectMap* found_in,
                  const std::string& name, const PelMatrix& ctm, PelProbeDrawingKind kind,
                  PelPendingPaint* paint = nullptr);
  void select_font();
  void select_font(const std::string& name, float size);
  PelGraphicsState font_selection(const std::string& name);
  PelFontName shared_font_name(std::string_view name);
  void set_graphics_state(const std::string& name);
  void show_text_array(const PelContentValue& array);
  void draw_xobject(const std::string& name);
  void execute(uint32_t key);
  void run_content();
};

void PelInterpreter::select_font() {
  // Tf needs a name then a number as its last two operands, as in "/F1 12 Tf"; anything else
  // leaves the font as it was.
  if (operands.size() < 2 || operands[operands.size() - 2].type != kContentName ||
      operands.back().type != kContentNumber) {
    return;
  }
  select_font(operands[operands.size() - 2].name, static_cast<float>(operands.back().number));
}

// An ExtGState whose /Font entry names a font sets it as Tf does; its font has no resource name,
// so without a base name of its own it is known by the ExtGState's.
void PelInterpreter::set_graphics_state(const std::string& name) {
  const PelExtGStateFonts& fonts = run.maps.resources.extgstate_fonts;
  const auto it = fonts.find(name);
  if (it == fonts.end()) return;
  select_font(it->second.font_key, it->second.size);
  // The font is renamed only when font_selection kept the key as the font name, which happens when
  // the font has no base name of its own.
  if (gs().text.font_name == it->second.font_key) {
    gs().text.font_name = name;
    gs().text.shared_font_name = shared_font_name(name);
  }
}

// A font name as the page's characters share it.
PelFontName PelInterpreter::shared_font_name(std::string_view name) {
  std::vector<PelFontName>& names = run.page.font_names;
  // The search is linear over the page's names. An existing entry is reused and a new name is
  // appended once.
  const auto found = std::find(names.begin(), names.end(), name);
  return found != names.end() ? *found : names.emplace_back(name);
}

void PelInterpreter::select_font(const std::string& name, float size) {
  // font_selection runs once per resource name per interpreter. Later Tf operators for that name
  // copy its cached fields and set only the size.
  auto [found, fresh] = selected_fonts.try_emplace(name);
  if (fresh) found->second = font_selection(name);
  const PelGraphicsState& font = found->second;
  PelGraphicsState& state = gs();
  // Only font-derived fields are replaced. Spacing, scaling, leading, rise and the matrices stay
  // as earlier operators set them.
  state.text.font_name = font.text.font_name;
  state.text.shared_font_name = font.text.shared_font_name;
  state.text.font_size = size;
  state.unicode_map = font.unicode_map;
  state.width_map = font.width_map;
  state.w2_map = font.w2_map;
  state.dense_codes = font.dense_codes;
  state.codespace_ranges = font.codespace_ranges;
  state.bytes_per_code = font.bytes_per_code;
  state.average_width = font.average_width;
  state.italic = font.italic;
  state.bold = font.bold;
  state.serif = font.serif;
  state.monospace = font.monospace;
  state.ascent = font.ascent;
  state.descent = font.descent;
  state.text.vertical = font.text.vertical;
}

PelGraphicsState PelInterpreter::font_selection(const std::string& name) {
  PelGraphicsState state;
  const PelResourceMaps& maps = run.maps.resources;
  state.text.font_name = name;
  const std::string lowered = to_lower_ascii(normalize_base_font_name(name));
  // Bold guessed from the name is overridden when vertical metrics exist, because those assign
  // bold, italic, serif and monospace afterwards.
  for (std::string_view word : {"bold", "black", "heavy", "demi"}) {
    if (lowered.find(word) != std::string::npos) state.bold = true;
  }
  if (auto it = maps.font_matrices.find(name); it != maps.font_matrices.end()) {
    // A nonzero shear term in the font matrix marks the font as italic.
    state.italic = std::fabs(it->second[2]) > 0.0001f;
  }
  if (auto it = maps.code_bytes.find(name); it != maps.code_bytes.end() && it->second >= 1) {
    state.bytes_per_code = it->second;
  }
  if (auto it = maps.codespace_ranges.find(name);
      it != maps.codespace_ranges.end() && it->second && !it->second->empty()) {
    state.codespace_ranges = it->second.get();
    for (const PelCodeSpaceRange& range : *it->second) {
      // The bytes per code becomes the longest codespace range, so one-byte and two-byte ranges
      // give 2.
      state.bytes_per_code = std::max(state.bytes_per_code, range.bytes);
    }
  }
  if (auto it = maps.unicode_maps.find(name); it != maps.unicode_maps.end()) {
    state.unicode_map = it->second.get();
  }
  std::string base_name;
  if (auto it = maps.vertical_metrics.find(name); it != maps.vertical_metrics.end()) {
    const PelFontVerticalMetrics& metrics = it->second;
    state.ascent = metrics.ascent;
    state.descent = metrics.descent;
    state.bold = metrics.bold;
    state.italic = metrics.italic;
    state.serif = metrics.serif;
    state.monospace = metrics.monospace;
    state.text.vertical = metrics.vertical;
    base_name = metrics.base_name;
  }
  if (auto it = maps.widths.find(name); it != maps.widths.end() && it->second) {
    const CodeWidthMap& widths = *it->second;
    state.width_map = &widths;
    auto average = widths.find(kDefaultWidthKey);
    // Without a default-width entry, the average width falls back to 0.55.
    state.average_width = average != widths.end() ? average->second : 0.55f;
    auto italic = widths.find(kItalicWidthKey);
    // This check comes after the metrics, so an italic-width entry can still turn italic on but
    // never off.
    if (italic != widths.end() && italic->second > 0.0f) state.italic = true;
  }
  if (auto it = maps.w2.find(name); it != maps.w2.end()) state.w2_map = it->second.get();
  // Dense codes are used only when they were built from the same width and Unicode maps this font
  // selected, so the two never disagree.
  if (auto it = maps.dense_codes.find(name); it != maps.dense_codes.end() &&
                                             it->second->width_map.get() == state.width_map &&
                                             it->second->unicode_map.get() == state.unicode_map) {
    state.dense_codes = it->second.get();
  }
  // The base name from the metrics replaces the resource name for the characters; without one, the
  // resource name such as "F1" stands.
  if (!base_name.empty()) state.text.font_name = base_name;
  state.text.shared_font_name = shared_font_name(state.text.font_name);
  return state;
}

void PelInterpreter::show_text_array(const PelContentValue& array) {
  PelGlyphSourceProbe* probe = run.page.probe;
  for (size_t i = 0; i < array.items.size(); ++i) {
    const PelContentValue& item = array.items[i];
    if (item.type == kContentString) {
      // The probe learns which array element produced the coming glyphs.
      if (probe != nullptr) probe->element = static_cast<uint32_t>(i);
      show(item);
    } else if (item.type == kContentNumber) {
      PelTextState& t = gs().text;
      // Numbers move the text in thousandths of the font size, against the writing direction. -250
      // at size 12 gives adj = 3. With Tz 100, the horizontal case then moves 3 units along the
      // text matrix's x column.
      const float adj = static_cast<float>(-item.number * static_cast<double>(t.font_size) * 0.001);
      if (t.vertical == 0) {
        const float shift = adj * t.horizontal_scaling / 100.0f;
        t.text_matrix[4] += t.text_matrix[0] * shift;
        t.text_matrix[5] += t.text_matrix[1] * shift;
      } else {
        // Vertical text moves along the text matrix's y column, and horizontal scaling does not
        // apply.
        t.text_matrix[4] += t.text_matrix[2] * adj;
        t.text_matrix[5] += t.text_matrix[3] * adj;
      }
    }
  }
}

void PelInterpreter::draw_xobject(const std::string& name) {
  PelContentPage& page = run.page;
  PelGraphicsState& state = gs();
  if (page.images != nullptr && !page.images->empty()) {
    const PelImageXObject* image = nullptr;
    const std::vector<std::string>& path_names = start.form_path;
    // Image keys are prefixed by the chain of forms being run, longest prefix first. For forms
    // [Fm1, Fm2] and name Im0, the keys tried are "Fm1_Fm2_Im0", then "Fm1_Im0", then the bare
    // "Im0".
    for (size_t k = path_names.size(); k > 0 && image == nullptr; --k) {
      std::string key;
      for (size_t i = 0; i < k; ++i) {
        key += path_names[i];
        key += '_';
      }
      key += name;
      if (auto it = page.images->find(key); it != page.images->end()) image = &it->second;
    }
    if (image == nullptr) {
      if (auto it = page.images->find(name); it != page.images->end()) image = &it->second;
    }
    if (image != nullptr) {
      const PelMatrix& m = state.ctm;
      // The image fills the unit square of the current matrix, and its box is the axis-aligned
      // bounds of the four mapped corners.
      const PelPoint corners[4] = {transform_point(m, 0, 0), transform_point(m, 1, 0),
                                   transform_point(m, 1, 1), transform_point(m, 0, 1)};
      PelBox box = {corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
      for (const PelPoint& corner : corners) {
        box[0] = std::min(box[0], corner[0]);
        box[1] = std::min(box[1], corner[1]);
        box[2] = std::max(box[2], corner[0]);
        box[3] = std::max(box[3], corner[1]);
      }
      add_image(page.builder, box, *image, page.make_pictures, &page.pictures);
      return;
    }
  }
  const FormXObjectMap* forms = run.maps.forms;
  // A value-initialised iterator stands in when there is no form map; the null test before it
  // keeps it from being compared.
  const auto it = forms == nullptr ? FormXObjectMap::const_iterator{} : forms->find(name);
  if (forms == nullptr || it == forms->end()) {
    // A name that is neither image nor form may still be an image mask, which paints the selected
    // fill pattern. The probe's callback decides this for the resources holder of this drawing.
    PelGlyphSourceProbe* probe = page.probe;
    if (probe != nullptr && probe->is_image_mask && !state.fill_pattern.name.empty() &&
        probe->is_image_mask(static_cast<int32_t>(probe_resources_holder(
                                 *probe, static_cast<size_t>(start.probe_drawing))),
                             name))
      note_image_mask_paint();
    return;
  }
  // A form with no content bytes is skipped entirely and does not count toward the form limits.
  if (!it->second.content || it->second.content->empty()) return;
  const PelFormXObject& form = it->second;
  // A form already on the chain being run would recurse forever. It is reported to the probe as a
  // loop instead of being entered.
  if (form.object_number > 0 &&
      std::find(start.form_objects.begin(), start.form_objects.end(), form.object_number) !=
          start.form_objects.end()) {
    if (page.probe != nullptr) probe_loop_draw(*page.probe, start.probe_drawing, form.object_number);
    return;
  }
  // Either limit stops this draw, and the probe records that a limit was met.
  if (start.depth + 1 > kContentMaxFormDepth || page.forms_entered >= kContentMaxFormsPerPage) {
    if (page.probe != nullptr) page.probe->limit_reached = true;
    return;
  }
  // The form's /Matrix is applied before the current matrix, mapping form space to page space.
  enter_form(form, forms, name, concat_matrix(form.matrix, state.ctm), PelProbeDrawingKind::form);
}

// Runs a form's content, or a pattern's cell or a mask's group found for the probe, as the
// current state leaves it; `ctm` maps its space to the page.
void PelInterpreter::enter_form(const PelFormXObject& form, const FormXObjectMap* found_in,
                                const std::string& name, const PelMatrix& ctm,
                                PelProbeDrawingKind kind, PelPendingPaint* paint) {
  PelContentPage& page = run.page;
  const PelGraphicsState& state = gs();
  // The form is counted before it runs, so forms nested inside it see the raised count.
  ++page.forms_entered;
  const PelContentMaps form_maps = {form.resources, nested_forms_of(form, found_in)};
  const bool own_space = paint != nullptr;
  PelContentStart form_start;
  form_start.ctm = ctm;
  form_start.depth = start.depth + 1;
  // Pattern cells and mask groups run in their own space with no inherited page rectangle, clip,
  // colours or patterns. Forms inherit all of these from the Do operator's state.
  if (!own_space) {
    form_start.page_rect = start.page_rect;
    if (state.clip_active) form_start.clip = state.clip;
    form_start.fill_color = state.fill_color;
    form_start.stroke_color = state.stroke_color;
    form_start.fill_space = state.fill_space;
    form_start.stroke_space = state.stroke_space;
    form_start.render_mode = state.render_mode;
    form_start.fill_pattern = state.fill_pattern;
    form_start.stroke_pattern = state.stroke_pattern;
  }
  // The chain of names and object numbers grows by this form, for prefixed image lookups and loop
  // detection further down.
  form_start.form_path = start.form_path;
  form_start.form_path.push_back(name);
  form_start.form_objects = start.form_objects;
  form_start.form_objects.push_back(form.object_number);
  if (PelGlyphSourceProbe* probe = page.probe) {
    PelProbeDrawing drawing;
    drawing.parent = start.probe_drawing;
    drawing.content = form.content;
    drawing.form = &form;
    if (own_space) {
      // A paint's drawing is its own space: its index is the number of drawings before it is
      // added. It takes the paint's regions, leaving the paint's list empty.
      drawing.space = static_cast<int32_t>(probe->drawings.size());
      drawing.regions = std::move(paint->regions);
      drawing.x_step = paint->stream->x_step;
      drawing.y_step = paint->stream->y_step;
    } else {
      probe->current.kind = PelProbeOperatorKind::draw;
      // A form's drawing records its Do operator and shares its parent's space.
      drawing.do_operator = record_current_operator(*probe);
      drawing.space = probe->drawings[static_cast<size_t>(start.probe_drawing)].space;
    }
    drawing.name = name;
    drawing.kind = kind;
    form_start.probe_drawing = static_cast<int32_t>(probe->drawings.size());
    probe->drawings.push_back(std::move(drawing));
  }
  // The nested run gets a fresh PelInterpreter; its saved states and path never reach back into
  // this run.
  interpret_content_stream(*form.content, page, form_maps, form_start);
}

// A fill or stroke with a pattern selected: over the path's box for a fill, anywhere in the clip
// for a stroke (its width is not kept) and for text.
void PelInterpreter::note_pattern_paint(bool fill, bool stroke, bool over_path) {
  PelGlyphSourceProbe* probe = run.page.probe;
  if (probe == nullptr || !probe->resolve_painted) return;
  const PelGraphicsState& state = gs();
  // Each of the fill and stroke patterns is noted separately, only when that kind of painting
  // happens and a pattern name is selected.
  for (const bool filling : {true, false}) {
    const PelPatternSelection& pattern = filling ? state.fill_pattern : state.stroke_pattern;
    if (!(filling ? fill : stroke) || pattern.name.empty()) continue;
    std::optional<PelBox> painted;
    if (state.clip_active) painted = state.clip;
    if (filling && over_path) {
      // A fill over a path with no points paints nothing and is skipped. Otherwise the path box is
      // cut down to the clip.
      if (!path.valid) continue;
      painted = !painted ? path.box
                         : PelBox{std::max(path.box[0], (*painted)[0]),
                                  std::max(path.box[1], (*painted)[1]),
                                  std::min(path.box[2], (*painted)[2]),
                                  std::min(path.box[3], (*painted)[3])};
    }
    // With no clip, a stroke or text paint passes a null area, which stands for anywhere.
    probe_note_paint(*probe, start.probe_drawing, PelProbeDrawingKind::pattern, pattern.name,
                     pattern.holder, painted ? &*painted : nullptr, pattern.base);
  }
}

// An image mask paints the fill colour through its samples, within the unit square of the
// current matrix: a pattern selected for filling is painted over that square's box.
void PelInterpreter::note_image_mask_paint() {
  const PelMatrix& m = gs().ctm;
  const PelPoint corners[4] = {transform_point(m, 0, 0), transform_point(m, 1, 0),
                               transform_point(m, 1, 1), transform_point(m, 0, 1)};
  PelBox box = {corners[0][0], corners[0][1], corners[0][0], corners[0][1]};
  for (const PelPoint& corner : corners)
    box = {std::min(box[0], corner[0]), std::min(box[1], corner[1]), std::max(box[2], corner[0]),
           std::max(box[3], corner[1])};
  // The path box is swapped out only for the note and then restored, so a path under construction
  // continues unchanged.
  const bool had_path = path.valid;
  const PelBox path_box = path.box;
  path.valid = true;
  path.box = box;
  note_pattern_paint(true, false, true);
  path.valid = had_path;
  path.box = path_box;
}

void PelInterpreter::note_text_paint() {
  const int32_t mode = gs().render_mode;
  // Modes 0, 2, 4 and 6 fill and modes 1, 2, 5 and 6 stroke. Modes 3 and 7 paint nothing, so no
  // pattern paint is noted.
  note_pattern_paint(mode == 0 || mode == 2 || mode == 4 || mode == 6,
                     mode == 1 || mode == 2 || mode == 5 || mode == 6, false);
}

// The patterns and masks of this run's resources that paints met the areas with: each cell or
// group runs once, in its own space, against every part of the areas it was painted over.
void PelInterpreter::enter_pending_paints() {
  // This is reached only from run_content with a probe present.
  PelGlyphSourceProbe& probe = *run.page.probe;
  // Paints entered are taken out in place and their places given up at the end: erasing each
  // from the list, or looking through it at the end of every run, would cost as much as the list
  // is long, for every paint. Paints noted meanwhile are entered after those found before.
  ++probe.entering_paints;
  std::vector<size_t> found;
  bool limited = false;
  // Each pass takes the paints pending for this drawing. Paints noted by the cells entered are
  // found by the next pass, until none remain or a limit stops the loop.
  while (!limited && probe_pending_paints_of(probe, start.probe_drawing, found)) {
    for (const size_t i : found) {
      PelPendingPaint paint = probe_take_pending_paint(probe, i);
      const PelFormXObject& form = *paint.stream->form;
      // A cell whose object is already on the chain being run is dropped, to avoid endless
      // recursion.
      if (form.object_number > 0 &&
          std::find(start.form_objects.begin(), start.form_objects.end(), form.object_number) !=
              start.form_objects.end())
        continue;
      if (start.depth + 1 > kContentMaxFormDepth ||
          run.page.forms_entered >= kContentMaxFormsPerPage) {
        probe.limit_reached = true;
        limited = true;
        break;
      }
      // Cells and groups run from the identity matrix. Their placement comes from the paint's own
      // base matrix and regions.
      enter_form(form, run.maps.forms, paint.name, kIdentityMatrix, paint.kind, &paint);
    }
  }
  --probe.entering_paints;
  // Places given up by taken paints are removed once, after all entering is done.
  probe_compact_pending_paints(probe);
}

void PelInterpreter::execute(uint32_t key) {
  PelGraphicsState& state = gs();
  PelTextState& text = state.text;
  float v[6];
  switch (key) {
    // BT only resets the matrices: text shown outside BT ... ET is shown all the same, as viewers
    // and other readers show it, from the text matrix in force.
    case op("BT"):
      // BT also resets right-to-left state, so direction never carries from one text object to the
      // next.
      text.text_matrix = kIdentityMatrix;
      text.line_matrix = kIdentityMatrix;
      state.right_to_left = 0;
      if (run.page.probe != nullptr) probe_begin_text_object(*run.page.probe);
      break;
    case op("ET"):
      if (run.page.probe != nullptr) probe_end_text_object(*run.page.probe);
      break;
    case op("q"):
      // Beyond the depth cap, q saves nothing. Its matching Q then only decrements the overflow
      // count, so the state saved at the cap is not restored early.
      if (saved.size() >= kContentMaxGraphicsStateDepth) {
        ++saved_overflow;
      } else {
        saved.push_back(state);
      }
      break;
    case op("Q"):
      if (saved_overflow > 0) {
        --saved_overflow;
      } else if (!saved.empty()) {
        restore_graphics_state();
      }
      break;
    case op("cm"):
      // The new matrix is applied before the current one, as cm requires.
      if (numbers(6, v)) state.ctm = concat_matrix({v[0], v[1], v[2], v[3], v[4], v[5]}, state.ctm);
      break;
    case op("m"):
      if (numbers(2, v)) {
        extend(v[0], v[1]);
        // m starts a subpath, and its page-space point is where a later h closes to.
        current_point = subpath_start = transform_point(state.ctm, v[0], v[1]);
        path_open = true;
      }
      break;
    case op("l"):
      if (numbers(2, v)) {
        extend(v[0], v[1]);
        current_point = transform_point(state.ctm, v[0], v[1]);
        path_open = true;
      }
      break;
    case op("c"):
      if (numbers(6, v)) {
        extend(v[0], v[1]);
        extend(v[2], v[3]);
        extend(v[4], v[5]);
        current_point = transform_point(state.ctm, v[4], v[5]);
        path_open = true;
      }
      break;
    case op("v"):
    case op("y"):
      if (numbers(4, v)) {
        extend(v[0], v[1]);
        extend(v[2], v[3]);
        current_point = transform_point(state.ctm, v[2], v[3]);
        path_open = true;
      }
      break;
    case op("h"):
      if (path_open) {
        // The start point is already in page space, so it is added directly rather than through
        // extend. h without an open path does nothing.
        extend_path_bbox(path, subpath_start[0], subpath_start[1]);
        current_point = subpath_start;
      }
      break;
    case op("re"):
      // All four corners of the rectangle go through the matrix, so a rotated rectangle gets its
      // full bounds. The subpath starts at the (x, y) corner.
      if (numbers(4, v)) {
        extend(v[0], v[1]);
        extend(v[0] + v[2], v[1]);
        extend(v[0] + v[2], v[1] + v[3]);
        extend(v[0], v[1] + v[3]);
        current_point = subpath_start = transform_point(state.ctm, v[0], v[1]);
        path_open = true;
      }
      break;
    case op("W"):
    // W and W* are treated alike, because the clip is kept only as a box.
    case op("W*"):
      clip_pending = true;
      break;
    case op("f"): case op("F"): case op("f*"):
      note_pattern_paint(true, false, true);
      end_path();
      break;
    case op("S"): case op("s"):
      note_pattern_paint(false, true, true);
      end_path();
      break;
    case op("B"): case op("B*"): case op("b"): case op("b*"):
      note_pattern_paint(true, true, true);
      end_path();
      break;
    // n paints nothing but still applies a pending clip.
    case op("n"):
      end_path();
      break;
    case op("Do"):
      if (const PelContentValue* name = last(kContentName)) draw_xobject(name->name);
      break;
    case op("gs"):
      if (const PelContentValue* name = last(kContentName)) {
        set_graphics_state(name->name);
        // Any ExtGState may carry a soft mask, so its group is noted with the current matrix and a
        // null area, which stands for anywhere.
        if (run.page.probe != nullptr)
          probe_note_paint(*run.page.probe, start.probe_drawing, PelProbeDrawingKind::mask,
                           name->name,
                           static_cast<int32_t>(probe_resources_holder(
                               *run.page.probe, static_cast<size_t>(start.probe_drawing))),
                           nullptr, state.ctm);
      }
      break;
    case op("BDC"):
    case op("BMC"): {
      // Comparing the stack size before and after shows whether a marked section actually opened.
      const size_t open = run.marked_content.size();
      named_list = nullptr;
      const std::span<const PelContentValue> properties =
          key == op("BDC") ? marked_operands() : std::span<const PelContentValue>();
      if (key == op("BDC")) {
        begin_marked_content_with_properties(run, properties);
      } else {
        begin_marked_content(run);
      }
      if (PelGlyphSourceProbe* probe = run.page.probe) {
        probe_after_marked_operator(*probe, start.probe_drawing, false);
        if (run.marked_content.size() > open) {
          const auto [holds_text, mcid] = marked_list_facts(*probe, properties, named_list);
          probe_begin_marked(*probe, start.probe_drawing, holds_text, mcid);
        }
      }
      break;
    }
    case op("DP"): {
      const std::span<const PelContentValue> properties = marked_operands();
      marked_content_point_with_properties(run, properties);
      if (PelGlyphSourceProbe* probe = run.page.probe) {
        probe_after_marked_operator(*probe, start.probe_drawing, true);
        // Recorded even when kept, so that the list it names stays in the resources.
        if (marked_list_facts(*probe, properties, named_list).first)
          record_current_operator(*probe);
      }
      break;
    }
    case op("EMC"): {
      // When EMC closes nothing, the probe treats it as a plain marked operator rather than the
      // end of a section.
      const size_t open = run.marked_content.size();
      end_marked_content(run);
      if (run.page.probe != nullptr) {
        if (run.marked_content.size() < open) {
          probe_end_marked(*run.page.probe, start.probe_drawing);
        } else {
          probe_after_marked_operator(*run.page.probe, start.probe_drawing, false);
        }
      }
      break;
    }
    case op("Tf"):
      select_font();
      break;
    case op("Tc"):
      if (numbers(1, v)) text.char_spacing = v[0];
      break;
    case op("Tw"):
      if (numbers(1, v)) text.word_spacing = v[0];
      break;
    case op("Tz"):
      if (numbers(1, v)) text.horizontal_scaling = v[0];
      break;
    case op("TL"):
      if (numbers(1, v)) text.leading = v[0];
      break;
    case op("Ts"):
      if (numbers(1, v)) text.rise = v[0];
      break;
    case op("Tr"):
      if (numbers(1, v)) {
        // NaN and infinity become 0. Other values are clamped and rounded: 2.6 gives 3, 9 gives 8
        // and then 7, and -1 gives 0.
        const float rounded =
            std::isfinite(v[0]) ? std::round(std::clamp(v[0], -1.0f, 8.0f)) : 0.0f;
        state.render_mode = std::clamp(static_cast<int32_t>(rounded), 0, 7);
      }
      break;
    case op("cs"):
    case op("CS"):
      if (const PelContentValue* name = last(kContentName)) {
        // A name that resolves to nothing keeps the current space's definition. A new shared
        // definition is made either way, so states saved earlier keep theirs.
        PelSharedColorSpace& space = key == op("cs") ? state.fill_space : state.stroke_space;
        space = std::make_shared<const PelColorSpaceDef>(
            resolve_color_space_by_name(run.maps.resources.color_spaces, name->name, *space));
        (key == op("cs") ? state.fill_pattern : state.stroke_pattern).name.clear();
      }
      break;
    case op("sc"):
    case op("scn"):
      // The fill space decides how many operands form the colour. A trailing pattern name then
      // selects the pattern, while plain numbers deselect it.
      set_color_from_operands(*state.fill_space, operands, state.fill_color);
      select_pattern(state.fill_pattern);
      break;
    case op("SC"):
    case op("SCN"):
      set_color_from_operands(*state.stroke_space, operands, state.stroke_color);
      select_pattern(state.stroke_pattern);
      break;
    case op("g"):
    case op("G"):
      // g and G store the colour as packed RGB and select the shared gray space; the operand
      // itself is not clamped here.
      if (numbers(1, v)) set_device_color(key == op("g"), gray_to_rgb(v[0]), ColorSpaceKind::Gray);
      break;
    case op("rg"):
    case op("RG"):
      if (numbers(3, v)) {
        // Each RGB component is clamped to 0..1 before packing.
        set_device_color(key == op("rg"),
                         rgb_to_packed(clamp_unit(v[0]), clamp_unit(v[1]), clamp_unit(v[2])),
                         ColorSpaceKind::RGB);
      }
      break;
    case op("k"):
    case op("K"):
      if (numbers(4, v)) {
        set_device_color(key == op("k"), cmyk_to_rgb(v[0], v[1], v[2], v[3]), ColorSpaceKind::CMYK);
      }
      break;
    case op("Tm"):
      // Tm replaces both matrices outright instead of concatenating.
      if (numbers(6, v)) text.text_matrix = text.line_matrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
      break;
    case op("Td"):
      if (numbers(2, v)) move_line(v[0], v[1]);
      break;
    case op("TD"):
      if (numbers(2, v)) {
        // TD also sets the leading to the negated y offset: "0 -14 TD" sets a leading of 14.
        text.leading = -v[1];
        move_line(v[0], v[1]);
      }
      break;
    case op("T*"):
      // T* uses the leading that TL or TD left, moving down by it.
      move_line(0.0f, -text.leading);
      break;
    case op("Tj"):
      // The paint is noted even when no string operand follows.
      note_text_paint();
      if (const PelContentValue* string = last(kContentString)) show(*string);
      break;
    case op("TJ"):
      note_text_paint();
      if (const PelContentValue* array = last(kContentArray)) show_text_array(*array);
      break;
    case op("'"):
      note_text_paint();
      move_line(0.0f, -text.leading);
      if (const PelContentValue* string = last(kContentString)) show(*string);
      break;
    case op("\""):
      note_text_paint();
      // The quote operator needs word spacing, character spacing and a string. With the two
      // numbers missing, nothing moves and no spacing changes, though the paint is already noted.
      if (operands.size() >= 3 && operands[operands.size() - 3].type == kContentNumber &&
          operands[operands.size() - 2].type == kContentNumber) {
        text.word_spacing = static_cast<float>(operands[operands.size() - 3].number);
        text.char_spacing = static_cast<float>(operands[operands.size() - 2].number);
        move_line(0.0f, -text.leading);
        if (const PelContentValue* string = last(kContentString)) show(*string);
      }
      break;
    default:
      break;
  }
}

// An operator costs as much as the array elements and string bytes it reads: a text array of a
// million glyphs is as much work as a million operators.
int64_t operator_work(std::span<const PelContentValue> operands) {
  // Work is one per operator, plus one per element and one per string byte. Items' bytes are
  // counted one level deep. A TJ array of three 10-byte strings costs 1 + 3 + 30 = 34.
  int64_t work = 1;
  for (const PelContentValue& operand : operands) {
    work += static_cast<int64_t>(operand.items.size() + operand.bytes.size());
    for (const PelContentValue& item : operand.items)
      work += static_cast<int64_t>(item.bytes.size());
  }
  return work;
}

void PelInterpreter::run_content() {
  const size_t size = content.size();
  size_t position = 0;
  PelContentPage& page = run.page;
  PelGlyphSourceProbe* probe = page.probe;
  size_t span_start = 0;  // where the operands of the coming operator begin
  while (!page.budget_exhausted) {
    skip_content_space_and_comments(content, position);
    if (position >= size) break;
    // The span starts at the first operand, or at the name itself when there are no operands.
    if (operands.empty()) span_start = position;
    size_t count = operands.size();
    // Once twice the cap is reached, the oldest cap's worth of operands is dropped. Operators read
    // only trailing operands, so only the newest matter. The rotation keeps the dropped slots'
    // storage for reuse.
    if (count >= 2 * kContentMaxOperands) {
      // The oldest go; their slots come after the others', for the operands to come.
      std::rotate(operand_slots.begin(), operand_slots.begin() + kContentMaxOperands,
                  operand_slots.begin() + static_cast<std::ptrdiff_t>(count));
      count -= kContentMaxOperands;
    }
    // A slot is added only when every existing one is in use, so slot storage reaches a steady
    // size.
    if (count == operand_slots.size()) operand_slots.emplace_back();
    // A failed read leaves the operand count unchanged, and the byte at `position` is then taken
    // as a delimiter or an operator name.
    const bool read = read_content_value(content, position, operand_slots[count], &operand_pool);
    operands = {operand_slots.data(), read ? count + 1 : count};
    if (read) continue;
    // An unbalanced dictionary consumes the rest of the content.
    if (position >= size) break;
    const uint8_t byte = content[position];
    // A stray delimiter, such as an unmatched ')' or ']', is stepped over, and the operands read
    // so far are kept.
    if (is_pdf_delimiter(byte)) {
      ++position;
      continue;
    }
    const size_t begin = position;
    while (position < size && !is_operator_end(content[position])) ++position;
    const std::string_view name(reinterpret_cast<const char*>(content.data()) + begin,
                                position - begin);
    // Work is charged before the operator runs. Going over the page budget stops this run and
    // every later one on the page.
    page.operators_run += operator_work(operands);
    if (page.operators_run > kContentMaxOperatorsPerPage) {
      page.budget_exhausted = true;
      break;
    }
    // BI skips the inline image's dictionary and data. An image mask with a fill pattern selected
    // counts as a pattern paint over the unit square.
    if (name == "BI") {
      bool image_mask = false;
      skip_inline_image_dict(content, position, &image_mask);
      if (image_mask && probe != nullptr && !gs().fill_pattern.name.empty())
        note_image_mask_paint();
    } else {
      if (probe != nullptr) start_probed_operator(*probe, span_start, position, op(name));
      execute(op(name));
    }
    // Operands are cleared after every operator, including unknown ones, so none carry over.
    operands = {};
  }
  flush_marked_content(run);
  if (probe != nullptr) {
    probe_end_run(*probe, start.probe_drawing);
    // Pending paints are entered only while the budget holds and only after the probe's run for
    // this drawing has ended.
    if (!probe->pending_paints.empty() && !page.budget_exhausted) enter_pending_paints();
  }
}

}  // namespace

const PelSharedColorSpace& default_gray_space() { return shared_space(ColorSpaceKind::Gray); }

void extend_path_bbox(PelPathBox& path, float x, float y) {
  // The first point sets a zero-size box; later points widen it.
  if (!path.valid) {
    path.box = {x, y, x, y};
    path.valid = true;
    return;
  }
  path.box[0] = std::min(path.box[0], x);
  path.box[1] = std::min(path.box[1], y);
  path.box[2] = std::max(path.box[2], x);
  path.box[3] = std::max(path.box[3], y);
}

float clamp_unit(float value) { return std::clamp(value, 0.0f, 1.0f); }

void interpret_content_stream(const std::vector<uint8_t>& content, PelContentPage& page,
                              const PelContentMaps& maps, const PelContentStart& start) {
  // The cap is checked here as well as before each Do, so no start beyond the depth cap ever runs.
  if (start.depth > kContentMaxFormDepth || page.budget_exhausted) return;
  // Bytes are summed over every stream run for the page, forms and pattern cells included. The
  // stream that crosses the cap is not run.
  page.content_bytes_read += static_cast<int64_t>(content.size());
  if (page.content_bytes_read > kContentMaxBytesPerPage) {
    page.budget_exhausted = true;
    return;
  }
  PelInterpreter interpreter(page, maps, content, start);
  PelGraphicsState& state = interpreter.run.state;
  // Only the fields the start carries replace the defaults. Pattern selections are always copied,
  // which makes them empty for a start that sets none.
  if (start.ctm) state.ctm = *start.ctm;
  if (start.fill_color) state.fill_color = *start.fill_color;
  if (start.stroke_color) state.stroke_color = *start.stroke_color;
  if (start.fill_space) state.fill_space = start.fill_space;
  if (start.stroke_space) state.stroke_space = start.stroke_space;
  if (start.render_mode) state.render_mode = std::clamp(*start.render_mode, 0, 7);
  state.fill_pattern = start.fill_pattern;
  state.stroke_pattern = start.stroke_pattern;
  if (start.clip) {
    state.clip = *start.clip;
    state.clip_active = true;
  }
  // The page rectangle narrows the inherited clip, or becomes the clip when none is inherited.
  if (start.page_rect) {
    const PelBox& rect = *start.page_rect;
    if (state.clip_active) {
      state.clip[0] = std::max(state.clip[0], rect[0]);
      state.clip[1] = std::max(state.clip[1], rect[1]);
      state.clip[2] = std::min(state.clip[2], rect[2]);
      state.clip[3] = std::min(state.clip[3], rect[3]);
    } else {
      state.clip = rect;
      state.clip_active = true;
    }
  }
  // Sixteen slots cover the operand counts of ordinary operators without regrowing.
  interpreter.operand_slots.reserve(16);
  interpreter.run_content();
}

}  // namespace PelExtract
