#pragma once
// Where the glyphs that extraction reads inside given areas come from: the content run (page or
// form drawing), the operator and the byte position in its string. Redaction fills one while the
// content interpreter runs a page, so that it removes exactly the glyphs extraction places there.

#include <cstdint>
#include <span>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/glyph_ink.h"

namespace PelExtract {

struct PelFormXObject;

// Boxes kept per pending pattern or mask before further ones are merged into the last.
inline constexpr size_t kProbeMaxPaintRegions = 64;

// What a drawing is to the content that uses it.
enum class PelProbeDrawingKind : uint8_t {
  page,
  form,     // drawn by a Do
  pattern,  // the cell of a tiling pattern that paints drew
  mask,     // the group of a soft mask that gs set
};

// One run of content: the page (index 0), one drawing of a form, or the one drawing of a pattern
// cell or soft-mask group per resources dictionary and name.
struct PelProbeDrawing {
  int32_t parent = -1;  // the drawing whose Do drew this one; -1 for the page
  // The form's decoded content; null for the page.
  std::shared_ptr<const std::vector<uint8_t>> content;
  const PelFormXObject* form = nullptr;  // valid while the page's form map lives
  uint32_t do_operator = 0;              // the Do in the parent: an index into `operators`
  std::string name;                      // the form's name in that Do, as written
  PelProbeDrawingKind kind = PelProbeDrawingKind::page;
  // The pattern or mask drawing whose own space this drawing is read in; 0 for page space.
  int32_t space = 0;
  // For a pattern or mask drawing: the parts of the areas it was painted over, in its own space,
  // and for a pattern the cell's steps (every repetition is tested).
  std::vector<PelBox> regions;
  float x_step = 0.0f;
  float y_step = 0.0f;
};

// A tiling pattern or a soft-mask group, read as a form is.
struct PelPaintedStream {
  std::shared_ptr<const PelFormXObject> form;
  float x_step = 0.0f;  // a tiling pattern's /XStep and /YStep
  float y_step = 0.0f;
};

// A pattern or mask named in one resources dictionary, painted over areas during the run of the
// drawing that holds that dictionary; read once when that run ends.
struct PelPendingPaint {
  int32_t holder = 0;
  PelProbeDrawingKind kind = PelProbeDrawingKind::pattern;
  std::string name;
  const PelPaintedStream* stream = nullptr;
  std::vector<PelBox> regions;  // in the stream's own space
};

// The ink of the glyph `code` selects in the font whose width map is `font`, in em of text space;
// unknown when the font program does not tell.
using PelGlyphInkResolver = std::function<PelGlyphInk(const CodeWidthMap* font, int32_t code)>;
// The box holding the ink of every glyph of that font (read_font_reach); unknown for none.
using PelFontReachResolver = std::function<PelGlyphInk(const CodeWidthMap* font)>;

// Finds a pattern or soft-mask group by its resource name in the resources of drawing `holder`;
// null when there is none (a shading pattern, /SMask /None).
using PelPaintedStreamResolver = std::function<const PelPaintedStream*(
    int32_t holder, PelProbeDrawingKind kind, const std::string& name)>;

enum class PelProbeOperatorKind : uint8_t {
  show_string,   // Tj
  show_array,    // TJ
  next_line_show,  // '
  spacing_show,  // the double-quote operator
  marked,        // BDC whose sequence holds a glyph met
  marked_point,  // DP whose replacement text was read inside an area
  draw,          // Do of a form
  other,
};

// One operator of a run, as the interpreter read it: from its first operand to just past its name.
struct PelProbeOperator {
  int32_t drawing = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  PelProbeOperatorKind kind = PelProbeOperatorKind::other;
};

// One glyph that meets an area.
struct PelProbeGlyph {
  uint32_t op = 0;       // index into `operators`
  uint32_t element = 0;  // which element of a TJ array holds the string (0 for the others)
  uint32_t offset = 0;   // the code's bytes within the string
  uint32_t length = 0;
  float adjustment = 0.0f;  // its whole advance as a TJ array number
};

// An open marked-content sequence of the page or of a form it draws.
struct PelProbeMarked {
  int32_t drawing = 0;
  // Its BDC, an index into `operators`, recorded when the property list holds text; -1 else.
  int64_t op = -1;
  int32_t mcid = -1;  // the /MCID of its property list
  size_t glyphs_at_open = 0;
  bool hit = false;  // replacement text was read inside an area
};

// A Do refused because its form is already being drawn in the run's chain: readers draw nothing.
struct PelProbeLoopDraw {
  int32_t drawing = 0;
  uint32_t op = 0;  // index into `operators`
  int32_t drawn_by = 0;  // the drawing in the chain that draws the same form
};

// A marked-content sequence with an /MCID that lost glyphs or replacement text: the structure
// elements naming it lose their text entries too.
struct PelProbeLostMcid {
  int32_t drawing = 0;
  int32_t mcid = 0;
};

struct PelGlyphSourceProbe {
  std::vector<PelBox> areas;  // page space, x0 <= x1 and y0 <= y1
  std::vector<PelProbeDrawing> drawings;
  std::vector<PelProbeLoopDraw> loop_draws;
  std::vector<PelProbeOperator> operators;
  std::vector<PelProbeGlyph> glyphs;
  std::vector<uint32_t> marked;  // BDC (and DP) operators whose text entries must go
  std::vector<PelProbeLostMcid> lost_mcids;
  // ET operators of text objects that clipped with glyphs (render modes 4 to 7) all of which are
  // removed: the clip they made must stay, empty, or what is painted after floods the page.
  std::vector<uint32_t> emptied_clips;
  // Replacement text of a marked-content sequence, standing for no glyph, was just read inside an
  // area; the interpreter hands it to the sequences open in the run.
  bool actual_text_met = false;
  // A budget or depth limit of the interpreter stopped part of the page from being read, or a
  // pattern or mask was painted inside another's drawing, where its repetitions are not followed.
  bool limit_reached = false;
  // Set by the caller to have patterns and soft masks painted over the areas read.
  PelPaintedStreamResolver resolve_painted;
  // Set by the caller: whether the XObject `name` of drawing `holder`'s resources is an image
  // mask, which paints the fill colour (a pattern too) through its samples.
  std::function<bool(int32_t holder, const std::string& name)> is_image_mask;
  // Set by the caller to decide by glyph ink; without it every glyph is taken by its band.
  PelGlyphInkResolver resolve_ink;
  // Set by the caller with resolve_ink: a glyph whose band and font's reach meet no area is not
  // looked up. Each font's reach is asked for once a page; the last one's stays at hand.
  PelFontReachResolver resolve_reach;
  std::unordered_map<const CodeWidthMap*, PelGlyphInk> reaches;
  const CodeWidthMap* reach_font = nullptr;
  PelGlyphInk reach;
  // The reach through the last glyph matrix's linear part (a, b, c, d), with the origin at 0, and
  // that matrix's em: glyphs of a line differ only by where they stand.
  std::array<float, 4> reach_linear{};
  PelBox reach_at_origin{};
  float reach_em = 0.0f;
  bool reach_placed = false;
  std::vector<PelPendingPaint> pending_paints;
  // Where pending_paints holds the paint of each holder, kind and name.
  std::map<std::tuple<int32_t, PelProbeDrawingKind, std::string>, size_t> pending_index;
  int32_t entering_paints = 0;  // runs entering their pending paints, inside one another

  // The operator being run: set by the interpreter before it runs one.
  PelProbeOperator current;
  int64_t current_index = -1;  // its index in `operators` once recorded
  uint32_t element = 0;
  std::vector<PelProbeMarked> open_marked;
  // Glyphs of the open text object shown in a clipping render mode, and those of them removed.
  uint32_t clip_glyphs_shown = 0;
  uint32_t clip_glyphs_removed = 0;
  // What a property list named in resources holds (replacement text, /MCID), by the address of
  // its text in the resource maps: read once, however many sequences name it.
  std::unordered_map<const std::string*, std::pair<bool, int32_t>> named_lists;
};

// The operator being run, recorded once; its index.
uint32_t record_current_operator(PelGlyphSourceProbe& probe);

// The operator being run is a Do refused as a loop: the form it names, `form_object`, is drawn by
// `drawing` or one of the drawings that drew it.
void probe_loop_draw(PelGlyphSourceProbe& probe, int32_t drawing, int32_t form_object);

// Whether a glyph's ink box (page space) of the operator being run meets one of the areas (for a
// pattern cell, in any repetition of the cell).
bool probe_ink_meets_areas(const PelGlyphSourceProbe& probe, const PelBox& box);
// Whether a box (page space) of the operator being run lies wholly inside one area; never in a
// pattern's cell or a mask's group.
bool probe_box_inside_an_area(const PelGlyphSourceProbe& probe, const PelBox& box);
// The same for a box of the font's ascent-to-descent band, which stands for ink the font program
// does not give: shrunk by a tenth of its size on every side first.
bool probe_box_meets_areas(const PelGlyphSourceProbe& probe, const PelBox& box);

// The drawing whose resources resolve the names that `drawing`'s content uses: the nearest one,
// from the drawing itself outwards, that has resources of its own (the page has).
size_t probe_resources_holder(const PelGlyphSourceProbe& probe, size_t drawing);

// A pattern or mask named `name` in the resources of drawing `holder` is painted while `drawing`
// runs, over `painted` (page space; null for anywhere), its own /Matrix applied after `base`: the
// parts of the areas it covers are kept, in its space, until the run of `holder` ends.
void probe_note_paint(PelGlyphSourceProbe& probe, int32_t drawing, PelProbeDrawingKind kind,
                      const std::string& name, int32_t holder, const PelBox* painted,
                      const PelMatrix& base);

// Where pending_paints holds the paints of drawing `holder`, in the list's order; false for none.
bool probe_pending_paints_of(const PelGlyphSourceProbe& probe, int32_t holder,
                             std::vector<size_t>& indexes);
// The pending paint at `index`, taken out to be entered: it is no longer found by its key, and its
// place is given up at the next compaction.
PelPendingPaint probe_take_pending_paint(PelGlyphSourceProbe& probe, size_t index);
// Gives up the places of the paints taken, once no run is entering its paints (whose places in
// the list would move).
void probe_compact_pending_paints(PelGlyphSourceProbe& probe);

// Keys of a property list or structure element that carry text standing for the glyphs.
inline constexpr std::string_view kMarkedTextKeys[] = {"/ActualText", "/Alt", "/E"};

// Where a property list's entries that carry text standing for the sequence's glyphs (/ActualText,
// /Alt, /E) lie: from the key's slash to the end of its value. The list is read in key and value
// pairs with the content lexer, as extraction reads it for its replacement text, so no entry
// extraction could take for the text is missed. A value that is no operand ends with its bare
// word; one that starts with a stray delimiter runs to the list's closing ">>".
struct PelTextEntry {
  size_t begin = 0;
  size_t end = 0;
};
std::vector<PelTextEntry> marked_text_entries(std::string_view dict_text);

// Whether a BDC's property list carries text that stands for the sequence's glyphs.
bool operands_hold_marked_text(std::span<const PelContentValue> operands);
// The /MCID of a BDC's property list; -1 when it has none.
int32_t marked_content_id(std::span<const PelContentValue> operands);
// Both, for marked-content operands whose list, when `named_list` is not null, stands at that
// address in the resource maps.
std::pair<bool, int32_t> marked_list_facts(PelGlyphSourceProbe& probe,
                                           std::span<const PelContentValue> operands,
                                           const std::string* named_list);

// Marked content: a BDC (with the text-bearing property list inline or not), an EMC, and the end
// of one run's content, which closes what the run left open.
void probe_begin_marked(PelGlyphSourceProbe& probe, int32_t drawing, bool holds_text,
                        int32_t mcid);
void probe_end_marked(PelGlyphSourceProbe& probe, int32_t drawing);
void probe_end_run(PelGlyphSourceProbe& probe, int32_t drawing);
// After a marked-content operator: replacement text read inside an area marks the run's open
// sequences (and a DP's own property list).
void probe_after_marked_operator(PelGlyphSourceProbe& probe, int32_t drawing, bool point);

// BT and ET of a text object; ET records the operator when the object's clip lost every glyph.
void probe_begin_text_object(PelGlyphSourceProbe& probe);
void probe_end_text_object(PelGlyphSourceProbe& probe);

}  // namespace PelExtract
