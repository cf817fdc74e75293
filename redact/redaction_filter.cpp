/*
 * Removes from a content stream every glyph whose box meets one of the redaction rectangles, while
 * re-serializing the rest of the stream operator by operator. filter_stream tokenizes the content,
 * keeps the graphics and text state (CTM, text matrices, a bounded q/Q stack), and rewrites every
 * text-showing operator inside BT/ET as one TJ of kept code runs and numbers that stand for the
 * removed advances. A Do of a form is followed with the form's resources pushed onto a shared
 * scope, and the filtered form content is stored by object number in the call's PelObjectContents.
 * Marked-content sequences that lost glyphs get their text entries cut through edits applied after
 * the whole stream is written.
 */
#include "redact/redaction_filter.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <utility>

#include "pdf/limits.h"
#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"
#include "redact/content_tokenizer.h"

namespace PelExtract {
namespace {

// Fallback metrics in units of the font size: a glyph with no known width advances half the size,
// and with no vertical metrics its box runs from -0.2 to 0.8 of the size.
constexpr float kDefaultWidth = 0.5f;
constexpr float kDefaultAscent = 0.8f;
constexpr float kDefaultDescent = -0.2f;

// The maps in force inside a stream: the page's, then those of every form entered, innermost last.
// A name is looked up from the innermost map outwards, which is the same as copying the outer map
// and assigning the inner one over it, without the copies.
struct PelRedactScope {
  // Each vector is a chain, with the page's map first; follow_form pushes one entry onto every
  // chain before filtering a form and pops it afterwards, so the chains always stay the same
  // length.
  std::vector<const FontWidthMaps*> widths;
  std::vector<const FontCodeBytes*> code_bytes;
  std::vector<const FontCodespaceRanges*> codespace_ranges;
  std::vector<const FontVerticalMetricsMap*> vertical_metrics;
  std::vector<const FormXObjectMap*> forms;
  // The forms being filtered, outermost first: a form that draws itself is not followed again,
  // as viewers do not draw it again.
  std::vector<int32_t> form_objects;
};

// Null maps in the chain are skipped; `found_in`, when given, receives the map that held the
// entry, which follow_form uses to resolve the forms nested in the one it found.
template <typename Map>
const typename Map::mapped_type* find_in(const std::vector<const Map*>& chain,
                                         const std::string& raw_name, const Map** found_in = nullptr) {
  // Resource maps hold names by their decoded bytes; tokens keep theirs as written.
  const std::string name = decode_pdf_name(raw_name);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (*it == nullptr) continue;
    auto entry = (*it)->find(name);
    if (entry != (*it)->end()) {
      if (found_in != nullptr) *found_in = *it;
      return &entry->second;
    }
  }
  return nullptr;
}

// What placing the glyphs of one font needs.
struct PelRedactFont {
  const CodeWidthMap* widths = nullptr;
  int32_t max_code_bytes = 1;
  const PelCodeSpaceRanges* ranges = nullptr;
  float ascent = kDefaultAscent;
  float descent = kDefaultDescent;
};

// A code-length entry below 1 is ignored, and any non-empty codespace set can only widen
// max_code_bytes: for example, a recorded length of 1 plus a 2-byte range gives 2.
PelRedactFont resolve_font(const PelRedactScope& scope, const std::string& name) {
  PelRedactFont font;
  if (auto w = find_in(scope.widths, name); w != nullptr) font.widths = w->get();
  if (auto b = find_in(scope.code_bytes, name); b != nullptr && *b >= 1) font.max_code_bytes = *b;
  if (auto r = find_in(scope.codespace_ranges, name); r != nullptr && *r && !(*r)->empty()) {
    font.ranges = r->get();
    for (const PelCodeSpaceRange& range : *font.ranges)
      font.max_code_bytes = std::max(font.max_code_bytes, range.bytes);
  }
  if (auto v = find_in(scope.vertical_metrics, name); v != nullptr) {
    font.ascent = v->ascent;
    font.descent = v->descent;
  }
  return font;
}

// One code at `p`: its value and length.
std::pair<uint32_t, size_t> next_code(const std::vector<uint8_t>& s, size_t p,
                                      const PelRedactFont& font) {
  // At most four bytes and never past the end of the string; a string with one byte left always
  // yields a one-byte code.
  const size_t left = s.size() - p;
  const size_t n = std::min<size_t>(static_cast<size_t>(std::min(font.max_code_bytes, 4)), left);
  if (n < 2) return {s[p], 1};
  auto value_of = [&](size_t k) {
    uint32_t v = 0;
    for (size_t i = 0; i < k; ++i) v = (v << 8) | s[p + i];
    return v;
  };
  // With no codespace ranges the code is simply the next n bytes read big-endian: for a 2-byte
  // font, bytes 01 41 give 0x0141 with length 2.
  if (font.ranges == nullptr) return {value_of(n), n};
  // The longest length is tried first, and the first range of that exact length holding the value
  // wins; when no range matches, a single byte is taken, so the walk always advances.
  for (size_t k = n; k >= 1; --k) {
    const uint32_t v = value_of(k);
    for (const PelCodeSpaceRange& range : *font.ranges)
      if (range.bytes == static_cast<int32_t>(k) && range.low <= v && v <= range.high) return {v, k};
  }
  return {s[p], 1};
}

// Boxes are [x0, y0, x1, y1]; the comparison uses >=, so boxes that only touch at an edge still
// count as meeting.
bool meets_any(const PelRedactRect& box, const std::vector<PelRedactRect>& rects) {
  for (const PelRedactRect& r : rects)
    if (std::min(box[2], r[2]) >= std::max(box[0], r[0]) &&
        std::min(box[3], r[3]) >= std::max(box[1], r[1]))
      return true;
  return false;
}

// Returns the string as kept byte runs and numbers in TJ units. Every glyph moves `ts.text_matrix`
// whether it is kept or removed, so the glyphs that follow keep their positions. `removed_glyphs`,
// when given, counts each glyph that is removed.
std::vector<PelRedactSegment> redact_string(const std::vector<uint8_t>& s, PelRedactTextState& ts,
                                            const PelMatrix& ctm,
                                            const std::vector<PelRedactRect>& rects,
                                            const PelRedactFont& font,
                                            uint64_t* removed_glyphs = nullptr) {
  std::vector<PelRedactSegment> segments;
  std::vector<uint8_t> kept;
  float pending = 0.0f;
  auto flush_kept = [&] {
    if (kept.empty()) return;
    PelRedactSegment seg;
    seg.bytes = std::move(kept);
    kept.clear();
    segments.push_back(std::move(seg));
  };
  auto flush_pending = [&] {
    if (pending == 0.0f) return;
    PelRedactSegment seg;
    seg.is_number = true;
    // The pending advance is held in font-size units; multiplying by 1000 gives a TJ adjustment.
    // One removed glyph of width 0.5 with no spacing leaves pending at -0.5, which gives -500, and
    // a TJ then moves right by 0.5 of the font size.
    seg.number = pending * 1000.0f;
    segments.push_back(std::move(seg));
    pending = 0.0f;
  };
  // Guards the division of the spacing into font-size units when the size is zero or close to it;
  // the spacing is then used unscaled.
  const float size_divisor = ts.font_size > 0.001f ? ts.font_size : 1.0f;
  size_t p = 0;
  while (p < s.size()) {
    const auto [code, k] = next_code(s, p, font);
    float w = kDefaultWidth;
    if (font.widths != nullptr) {
      auto it = font.widths->find(static_cast<int32_t>(code));
      if (it == font.widths->end()) it = font.widths->find(kDefaultWidthKey);
      if (it != font.widths->end()) w = it->second;
    }
    const PelMatrix size_matrix = {ts.font_size * ts.horizontal_scaling / 100.0f, 0, 0,
                                   ts.font_size, 0, ts.rise};
    // The rendering matrix is size × text matrix × CTM, so the box is in the same device space as
    // the rectangles.
    const PelMatrix rendering = concat_matrix(concat_matrix(size_matrix, ts.text_matrix), ctm);
    PelRedactRect box = matrix_rect_bbox({0.0f, font.descent, w, font.ascent}, rendering);
    const float dx = (box[2] - box[0]) / 10.0f;
    const float dy = (box[3] - box[1]) / 10.0f;
    // Shrinks the box by a tenth of its width and height on each side, so a glyph that only grazes
    // a rectangle with its side bearing or its extremes is kept.
    box = {box[0] + dx, box[1] + dy, box[2] - dx, box[3] - dy};
    const float word_spacing = ((k == 1 || k == 2) && code == 32) ? ts.word_spacing : 0.0f;
    if (meets_any(box, rects)) {
      if (removed_glyphs != nullptr) ++*removed_glyphs;
      flush_kept();
      // Char and word spacing are in text space units, so they are divided by the size to join the
      // width in font-size units before the whole is scaled by 1000.
      pending -= w + (ts.char_spacing + word_spacing) / size_divisor;
    } else {
      // A kept glyph after removed ones closes the kept run before them and then writes their
      // advance, so the order run, number, run is kept. A removal whose advance is zero only
      // splits the run.
      if (pending != 0.0f) {
        flush_kept();
        flush_pending();
      }
      kept.insert(kept.end(), s.begin() + static_cast<std::ptrdiff_t>(p),
                  s.begin() + static_cast<std::ptrdiff_t>(p + k));
    }
    const float tx = (w * ts.font_size + ts.char_spacing + word_spacing) * ts.horizontal_scaling / 100.0f;
    ts.text_matrix[4] += tx * ts.text_matrix[0];
    ts.text_matrix[5] += tx * ts.text_matrix[1];
    p += k;
  }
  flush_kept();
  flush_pending();
  return segments;
}

// Writes every segment into one "[...] TJ" line: kept runs as hex strings and numbers in trimmed
// form, separated by spaces.
void append_rewritten(std::string& out, const std::vector<PelRedactSegment>& segments) {
  char text[kRedactNumberTextBytes];
  out.push_back('[');
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back(' ');
    if (segments[i].is_number) {
      format_trimmed_number(text, sizeof text, segments[i].number);
      out.append(text);
    } else {
      append_hex_string(out, segments[i].bytes);
    }
  }
  out.append("] TJ\n");
}

// Shared by the page and every form it draws. Once the number of form runs or the total form bytes
// pass their limits, later Do operators are not followed.
struct PelRedactBudget {
  int64_t form_runs = 0;
  uint64_t form_bytes = 0;
};

// `object_contents`, when not null, receives the filtered content of each followed form by object
// number. `removed_glyphs` counts across the page and its forms, so glyphs that a form drawn
// inside a sequence loses count for that sequence.
struct PelRedactCall {
  const std::vector<PelRedactRect>& rects;
  PelObjectContents* object_contents;
  PelRedactBudget& budget;
  uint64_t removed_glyphs = 0;  // in this page and every form it draws, so far
};

// Keys of a marked-content property list that carry text standing for the sequence's glyphs.
constexpr std::string_view kMarkedTextKeys[] = {"/ActualText", "/Alt", "/E"};

// An open marked-content sequence: where its BDC line stands in the output, its inline property
// list (empty for BMC or a named list) and the removal count when it began.
struct PelMarkedSequence {
  // Byte offsets in the output of the BDC/BMC line, from its first operand to the end of the
  // operator line.
  size_t line_start = 0;
  size_t line_end = 0;
  std::string dict_text;
  uint64_t removed_at_start = 0;
};

// Replaces output bytes [start, end) with `replacement`. Edits are applied only once the whole
// output exists, because the offsets they hold are taken while the output is still growing.
struct PelOutputEdit {
  size_t start = 0;
  size_t end = 0;
  std::string replacement;
};

// Removes the property list's own `key` entry with its whole value; when the value cannot be
// read, everything after the key up to the closing ">>" goes, so no text can survive.
void erase_property_entry(std::string& dict, std::string_view key) {
  // key_value_position gives the offset just past the key, so the key's start is found by stepping
  // back by its length.
  const size_t key_end = key_value_position(dict, key);
  if (key_end == std::string::npos) return;
  const size_t key_start = key_end - key.size();
  const std::string_view view(dict);
  size_t end = skip_space_and_comments(view, key_end, view.size());
  if (!skip_value_at(view, end, view.size())) {
    const size_t close = view.rfind(">>");
    // When the value cannot be skipped, the cut runs to the last ">>", or to the end of the text
    // when there is none or it comes before the key.
    end = close == std::string_view::npos || close < key_start ? view.size() : close;
  }
  dict.erase(key_start, end - key_start);
}

bool has_marked_text(const std::string& dict) {
  for (std::string_view key : kMarkedTextKeys)
    if (key_value_position(dict, key) != std::string::npos) return true;
  return false;
}

// The BDC line of a sequence some of whose glyphs were removed, without the text entries: a
// reader would otherwise show the replacement text of glyphs that are gone.
void drop_marked_text(const std::string& out, const PelMarkedSequence& sequence,
                      std::vector<PelOutputEdit>& edits) {
  // BMC and named property lists record no dictionary text, so they are left alone here. The
  // dictionary is found in the line by its exact text; if it does not occur there, nothing
  // changes.
  if (sequence.dict_text.empty() || !has_marked_text(sequence.dict_text)) return;
  std::string line = out.substr(sequence.line_start, sequence.line_end - sequence.line_start);
  const size_t at = line.find(sequence.dict_text);
  if (at == std::string::npos) return;
  std::string dict = sequence.dict_text;
  for (std::string_view key : kMarkedTextKeys) erase_property_entry(dict, key);
  line.replace(at, sequence.dict_text.size(), dict);
  edits.push_back({sequence.line_start, sequence.line_end, std::move(line)});
}

// The output with the edits applied, in one pass.
std::string apply_edits(std::string out, std::vector<PelOutputEdit>& edits) {
  // Sorted by start so the output is copied in a single pass. Each edit covers the line of a
  // different sequence, so the edits cannot overlap.
  if (edits.empty()) return out;
  std::sort(edits.begin(), edits.end(),
            [](const PelOutputEdit& a, const PelOutputEdit& b) { return a.start < b.start; });
  std::string result;
  result.reserve(out.size());
  size_t copied = 0;
  for (const PelOutputEdit& edit : edits) {
    result.append(out, copied, edit.start - copied);
    result.append(edit.replacement);
    copied = edit.end;
  }
  result.append(out, copied, std::string::npos);
  return result;
}

bool is_number(const PelContentToken& t) { return t.kind == ContentTokenKind::number; }

// A token plus everything nested in it: an array holding three numbers counts as 4 cells.
size_t token_cells(const PelContentToken& t) {
  size_t cells = 1;
  for (const PelContentToken& item : t.items) cells += token_cells(item);
  return cells;
}

std::string filter_stream(const std::vector<uint8_t>& content, const PelMatrix& start_ctm,
                          PelRedactScope& scope, PelRedactCall& call, int32_t depth);

// Follows the form that a "Do" names, when it can be followed.
void follow_form(const std::string& name, const PelMatrix& ctm, PelRedactScope& scope,
                 PelRedactCall& call, int32_t depth) {
  const FormXObjectMap* found_in = nullptr;
  const PelFormXObject* form = find_in(scope.forms, name, &found_in);
  // The form is not followed when the name is unknown, when its content is empty, or when the
  // depth limit has been reached.
  if (form == nullptr || !form->content || form->content->empty() || depth >= kRedactMaxFormDepth)
    return;
  // A form already on the stack of forms being filtered draws itself; it is not entered again.
  if (form->object_number > 0 &&
      std::find(scope.form_objects.begin(), scope.form_objects.end(), form->object_number) !=
          scope.form_objects.end())
    return;
  const std::vector<uint8_t>* input = form->content.get();
  // When an earlier Do on this page already filtered the form, its stored output is filtered again
  // with the current CTM. A form drawn in two places therefore loses the glyphs under the
  // rectangles in both placements.
  if (call.object_contents != nullptr) {
    auto stored = call.object_contents->find(form->object_number);
    if (stored != call.object_contents->end()) input = &stored->second;
  }
  // The run is counted and its bytes are added before the limits are checked, so the form that
  // goes over a limit is not filtered.
  if (++call.budget.form_runs > kRedactMaxFormRunsPerPage ||
      (call.budget.form_bytes += input->size()) > kRedactMaxFormBytesPerPage)
    return;
  const std::vector<uint8_t> input_copy = *input;  // the stored entry is replaced below
  scope.widths.push_back(&form->widths);
  scope.code_bytes.push_back(&form->code_bytes);
  scope.codespace_ranges.push_back(&form->codespace_ranges);
  scope.vertical_metrics.push_back(&form->vertical_metrics);
  scope.forms.push_back(nested_forms_of(*form, found_in));
  scope.form_objects.push_back(form->object_number);
  // The form's matrix is applied before the current CTM, and the depth grows by one per nested
  // form.
  std::string result = filter_stream(input_copy, concat_matrix(form->matrix, ctm), scope, call,
                                     depth + 1);
  scope.widths.pop_back();
  scope.code_bytes.pop_back();
  scope.codespace_ranges.pop_back();
  scope.vertical_metrics.pop_back();
  scope.forms.pop_back();
  scope.form_objects.pop_back();
  // Only forms with a positive object number are stored; the output of others is discarded.
  if (call.object_contents != nullptr && form->object_number > 0)
    (*call.object_contents)[form->object_number].assign(result.begin(), result.end());
}

// Buffers operands until each operator arrives, then writes them again through
// append_content_token with the operator line. The output is re-serialized from tokens rather than
// copied from the input, except for inline images.
std::string filter_stream(const std::vector<uint8_t>& content, const PelMatrix& start_ctm,
                          PelRedactScope& scope, PelRedactCall& call, int32_t depth) {
  std::string out;
  if (content.empty()) return out;
  // Reserves a quarter more than the input, since rewritten strings are written as hex.
  out.reserve(content.size() + content.size() / 4);
  PelMatrix ctm = start_ctm;
  PelRedactTextState ts;
  bool in_text = false;
  std::vector<PelRedactSavedState> stack;
  size_t unsaved_depth = 0;  // q past the stack cap, counted so that their Q pop nothing
  // Operands waiting for their operator. Past the cell cap the oldest are written out at once into
  // `early_operands`, which goes out before the rest when the operator writes its operands.
  std::deque<PelContentToken> operands;
  std::string early_operands;
  size_t pending_cells = 0;
  const uint8_t* data = content.data();
  const size_t end = content.size();
  size_t position = 0;

  auto write_operands = [&] {
    out.append(early_operands);
    for (const PelContentToken& t : operands) append_content_token(out, t);
  };
  auto write_with = [&](const std::string& op) {
    write_operands();
    append_operator_line(out, op);
  };
  auto last_is = [&](ContentTokenKind kind) {
    return !operands.empty() && operands.back().kind == kind;
  };
  auto last_numbers = [&](size_t count, float* values) {
    if (operands.size() < count) return false;
    for (size_t i = 0; i < count; ++i) {
      const PelContentToken& t = operands[operands.size() - count + i];
      if (!is_number(t)) return false;
      values[i] = content_number_to_float(t.number);
    }
    return true;
  };
  auto shown = [&](const std::vector<uint8_t>& bytes) {
    return redact_string(bytes, ts, ctm, call.rects, resolve_font(scope, ts.font_name),
                         &call.removed_glyphs);
  };
  // Open marked-content sequences, innermost last. Each BDC/BMC costs content bytes, so the
  // stack stays within the size of the content.
  std::vector<PelMarkedSequence> marked;
  std::vector<PelOutputEdit> edits;

  while (position < end) {
    PelContentToken token;
    const size_t scan_start = position;
    const size_t next = scan_content_token(data, position, end, token);
    // The loop ends when the scanner does not advance, so bad input cannot stall it.
    if (next <= position) break;
    position = next;
    if (token.kind == ContentTokenKind::none) continue;
    if (token.kind != ContentTokenKind::keyword) {
      pending_cells += token_cells(token);
      operands.push_back(std::move(token));
      // At least one operand is always kept in the deque, so checks of the last operand (string,
      // array, name, dictionary) still work after a spill.
      while (pending_cells > kRedactMaxPendingCells && operands.size() > 1) {
        append_content_token(early_operands, operands.front());
        pending_cells -= token_cells(operands.front());
        operands.pop_front();
      }
      continue;
    }
    const std::string& op = token.keyword;
    if (op == "BI") {
      // The inline image is copied byte for byte from its BI keyword to its end, so its binary
      // data never passes through the tokenizer.
      const size_t image_end = skip_inline_image_data(data, position, end);
      out.append(reinterpret_cast<const char*>(data + scan_start), image_end - scan_start);
      out.push_back('\n');
      position = image_end;
    } else if (op == "BT") {
      in_text = true;
      // BT resets both the text and the line matrix to the identity, so the matrices of an earlier
      // text object are not carried over.
      ts.text_matrix = ts.line_matrix = {1, 0, 0, 1, 0, 0};
      append_bare_operator_line(out, op);
    } else if (op == "ET") {
      in_text = false;
      append_bare_operator_line(out, op);
    } else if (op == "q") {
      // Past the stack cap a q saves nothing and only raises unsaved_depth, so the matching Q
      // restores nothing and the earlier saved states stay paired.
      if (stack.size() < kRedactMaxSavedStates) {
        stack.push_back({ctm, ts, in_text});
      } else {
        ++unsaved_depth;
      }
      write_with(op);
    } else if (op == "Q") {
      if (unsaved_depth > 0) {
        --unsaved_depth;
      } else if (!stack.empty()) {
        ctm = stack.back().ctm;
        ts = std::move(stack.back().text);
        in_text = stack.back().in_text;
        stack.pop_back();
      }
      write_with(op);
    } else if (op == "cm") {
      PelMatrix m;
      // The operand matrix is multiplied in before the old CTM, so the new CTM is m × CTM.
      if (last_numbers(6, m.data())) ctm = concat_matrix(m, ctm);
      write_with(op);
    } else if (op == "Tf") {
      // The last operand sets the size and the one before it sets the font name; either is kept as
      // it was when it has the wrong kind.
      if (operands.size() >= 2) {
        if (is_number(operands.back())) ts.font_size = content_number_to_float(operands.back().number);
        const PelContentToken& name = operands[operands.size() - 2];
        if (name.kind == ContentTokenKind::name) ts.font_name = name.name;
      }
      write_with(op);
    } else if (op == "Tm") {
      PelMatrix m;
      if (last_numbers(6, m.data())) ts.text_matrix = ts.line_matrix = m;
      write_with(op);
    } else if (op == "Td" || op == "TD") {
      float t[2];
      if (last_numbers(2, t)) {
        // TD also sets the leading to the negated y offset before it moves the line.
        if (op == "TD") ts.leading = -t[1];
        ts.move_line(t[0], t[1]);
      }
      write_with(op);
    } else if (op == "T*") {
      ts.move_line(0.0f, -ts.leading);
      append_bare_operator_line(out, op);
    } else if (op == "TL" || op == "Tc" || op == "Tw" || op == "Tz" || op == "Ts") {
      float v;
      if (last_numbers(1, &v)) {
        float& target = op == "TL"   ? ts.leading
                        : op == "Tc" ? ts.char_spacing
                        : op == "Tw" ? ts.word_spacing
                        : op == "Tz" ? ts.horizontal_scaling
                                     : ts.rise;
        target = v;
      }
      write_with(op);
    } else if (op == "Tj") {
      // Only a Tj inside BT with a string operand is rewritten. If the rewrite yields no segment,
      // the operator is left out of the output.
      if (!in_text || !last_is(ContentTokenKind::string)) {
        write_with(op);
      } else {
        const auto segments = shown(operands.back().bytes);
        if (!segments.empty()) append_rewritten(out, segments);
      }
    } else if (op == "TJ") {
      if (!in_text || !last_is(ContentTokenKind::array)) {
        write_with(op);
      } else {
        std::vector<PelRedactSegment> list;
        for (const PelContentToken& item : operands.back().items) {
          if (item.kind == ContentTokenKind::string) {
            auto segments = shown(item.bytes);
            std::move(segments.begin(), segments.end(), std::back_inserter(list));
          } else if (is_number(item)) {
            const float n = content_number_to_float(item.number);
            // A TJ number moves the text position by -n/1000 × size × scaling: with n = 250, size
            // 10 and 100% scaling the move is -2.5. The number itself is kept as a separate
            // segment.
            const float tx = -n / 1000.0f * ts.font_size * ts.horizontal_scaling / 100.0f;
            ts.text_matrix[4] += tx * ts.text_matrix[0];
            ts.text_matrix[5] += tx * ts.text_matrix[1];
            PelRedactSegment seg;
            seg.is_number = true;
            seg.number = n;
            list.push_back(std::move(seg));
          }
        }
        if (!list.empty()) append_rewritten(out, list);
      }
    } else if (op == "'") {
      // The line moves before the glyphs are placed, as ' does; the rewrite writes T* and then the
      // TJ.
      ts.move_line(0.0f, -ts.leading);
      if (!in_text || !last_is(ContentTokenKind::string)) {
        write_with(op);
      } else {
        const auto segments = shown(operands.back().bytes);
        append_bare_operator_line(out, "T*");
        // Removed glyphs still advance the text position for what follows on the line.
        if (!segments.empty()) append_rewritten(out, segments);
      }
    } else if (op == "\"") {
      if (operands.size() < 3) {
        write_with(op);
      } else {
        const PelContentToken& aw = operands[operands.size() - 3];
        const PelContentToken& ac = operands[operands.size() - 2];
        const PelContentToken& s = operands.back();
        // aw sets the word spacing and ac the character spacing before the line moves, so the
        // glyphs are placed with the new values.
        if (is_number(aw)) ts.word_spacing = content_number_to_float(aw.number);
        if (is_number(ac)) ts.char_spacing = content_number_to_float(ac.number);
        ts.move_line(0.0f, -ts.leading);
        if (in_text && s.kind == ContentTokenKind::string) {
          const auto segments = shown(s.bytes);
          // The spacing is written out as Tw and Tc, because the TJ that replaces " no longer
          // carries it; an operand that is not a number is written as 0.
          append_number_operand(out, is_number(aw) ? aw.number : 0.0);
          append_operator_line(out, "Tw");
          append_number_operand(out, is_number(ac) ? ac.number : 0.0);
          append_operator_line(out, "Tc");
          append_bare_operator_line(out, "T*");
          if (!segments.empty()) append_rewritten(out, segments);
        } else {
          write_with(op);
        }
      }
    } else if (op == "BDC" || op == "BMC") {
      PelMarkedSequence sequence;
      sequence.line_start = out.size();
      if (op == "BDC" && last_is(ContentTokenKind::dictionary))
        sequence.dict_text = operands.back().dict_text;
      write_with(op);
      sequence.line_end = out.size();
      // Snapshot of the global removal count. At the EMC, any rise above it means glyphs inside
      // the sequence were removed, including those removed in forms drawn within it.
      sequence.removed_at_start = call.removed_glyphs;
      marked.push_back(std::move(sequence));
    } else if (op == "EMC") {
      if (!marked.empty()) {
        if (call.removed_glyphs > marked.back().removed_at_start)
          drop_marked_text(out, marked.back(), edits);
        marked.pop_back();
      }
      write_with(op);
    } else if (op == "Do") {
      // The form is filtered before the Do line is written; the Do itself is written with its
      // operand as it was.
      if (last_is(ContentTokenKind::name)) follow_form(operands.back().name, ctm, scope, call, depth);
      write_with(op);
    } else {
      write_with(op);
    }
    // Every operator consumes all buffered operands, including the ones spilled early.
    operands.clear();
    early_operands.clear();
    pending_cells = 0;
  }
  // Sequences left open at the end of the stream.
  for (const PelMarkedSequence& sequence : marked)
    if (call.removed_glyphs > sequence.removed_at_start) drop_marked_text(out, sequence, edits);
  // Applies the marked-text edits, including those for sequences that were never closed.
  return apply_edits(std::move(out), edits);
}

}  // namespace

// Moves the line matrix by (tx, ty) in its own coordinates and starts the text matrix again from
// it.
void PelRedactTextState::move_line(float tx, float ty) {
  line_matrix[4] += tx * line_matrix[0] + ty * line_matrix[2];
  line_matrix[5] += tx * line_matrix[1] + ty * line_matrix[3];
  text_matrix = line_matrix;
}

// Bounds of the four transformed corners. Under the rotation [0, 1, -1, 0, 0, 0], [0, 0, 2, 1]
// becomes [-1, 0, 0, 2].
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

// Redacts one string with a single set of page maps: no form chain and no removal count.
std::vector<PelRedactSegment> redact_shown_string(
    const std::vector<uint8_t>& string_bytes, PelRedactTextState& text_state, const PelMatrix& ctm,
    const std::vector<PelRedactRect>& rects, const FontWidthMaps& widths,
    const FontCodeBytes& code_bytes, const FontCodespaceRanges& codespace_ranges,
    const FontVerticalMetricsMap& vertical_metrics) {
  PelRedactScope scope;
  scope.widths = {&widths};
  scope.code_bytes = {&code_bytes};
  scope.codespace_ranges = {&codespace_ranges};
  scope.vertical_metrics = {&vertical_metrics};
  return redact_string(string_bytes, text_state, ctm, rects,
                       resolve_font(scope, text_state.font_name));
}

// Builds the page-level scope and a fresh budget, so the form limits apply once to each call;
// `depth` is where this stream starts against the form depth limit.
std::string filter_content_stream(const std::vector<uint8_t>& content, const PelMatrix& ctm,
                                  const std::vector<PelRedactRect>& rects,
                                  const FontWidthMaps& widths, const FontCodeBytes& code_bytes,
                                  const FontCodespaceRanges& codespace_ranges,
                                  const FontVerticalMetricsMap& vertical_metrics,
                                  const std::shared_ptr<const FormXObjectMap>& forms,
                                  PelObjectContents* object_contents, int32_t depth) {
  PelRedactScope scope;
  scope.widths = {&widths};
  scope.code_bytes = {&code_bytes};
  scope.codespace_ranges = {&codespace_ranges};
  scope.vertical_metrics = {&vertical_metrics};
  scope.forms = {forms.get()};
  PelRedactBudget budget;
  PelRedactCall call{rects, object_contents, budget};
  return filter_stream(content, ctm, scope, call, depth);
}

}  // namespace PelExtract
