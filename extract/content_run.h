#pragma once
// The state of one content-stream run: the graphics and text state that q saves and Q restores
// (all but the text matrices), and what a run keeps besides (marked content, the maps it reads,
// the page-wide budget). Shared by the interpreter, text showing and ActualText.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extract/color_space.h"
#include "extract/form_xobject.h"
#include "extract/glyph_source_probe.h"
#include "extract/image_block.h"
#include "extract/image_xobject.h"
#include "extract/property_lists.h"
#include "extract/text_page_builder.h"
#include "pdf/dict_text.h"
#include "pdf_fonts/dense_code_tables.h"
#include "pdf_fonts/font_maps.h"

namespace PelExtract {

inline constexpr PelMatrix kIdentityMatrix = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
// Render modes 4 to 7 add the glyphs to the clip that the text object sets at its end; mode 3
// neither paints nor clips (the invisible text over a scanned page).
inline constexpr int32_t kFirstClippingRenderMode = 4;
inline constexpr int32_t kInvisibleRenderMode = 3;

struct PelTextState {
  PelMatrix text_matrix = kIdentityMatrix;
  PelMatrix line_matrix = kIdentityMatrix;
  float font_size = 12.0f;
  std::string font_name = "Unknown";  // resource name, or the font's base name when it has one
  PelFontName shared_font_name;  // font_name shared by the page's characters; unset for "Unknown"
  float char_spacing = 0.0f;
  float word_spacing = 0.0f;
  float horizontal_scaling = 100.0f;  // percent
  float leading = 0.0f;
  float rise = 0.0f;
  int32_t vertical = 0;  // 1 for vertical writing
};

// Colour-space definitions can carry sampled tint tables and tone curves; the state shares them
// so that q stays cheap.
using PelSharedColorSpace = std::shared_ptr<const PelColorSpaceDef>;

// The shared one-component Gray space, the default fill and stroke space.
const PelSharedColorSpace& default_gray_space();

// A pattern that scn or SCN selected: its name, the drawing whose resources name it and the space
// its matrix starts from (that of the content that selected it). An empty name: a colour.
struct PelPatternSelection {
  std::string name;
  int32_t holder = 0;
  PelMatrix base = kIdentityMatrix;
};

struct PelGraphicsState {
  PelMatrix ctm = kIdentityMatrix;
  bool clip_active = false;
  PelBox clip{};
  PelTextState text;
  // The current font's maps; they point into the maps the run was given.
  const CodeToUnicodeMap* unicode_map = nullptr;
  const CodeWidthMap* width_map = nullptr;
  const W2MetricsMap* w2_map = nullptr;
  const PelDenseCodes* dense_codes = nullptr;  // tables of width_map and unicode_map, when made
  const PelCodeSpaceRanges* codespace_ranges = nullptr;
  int32_t bytes_per_code = 1;
  float average_width = 0.55f;
  bool italic = false;
  bool bold = false;
  bool serif = true;
  bool monospace = false;
  float ascent = 0.8f;
  float descent = -0.2f;
  int32_t right_to_left = 0;  // bidi flag of the last character emitted
  int32_t fill_color = 0;
  int32_t stroke_color = 0;
  PelSharedColorSpace fill_space = default_gray_space();
  PelSharedColorSpace stroke_space = default_gray_space();
  int32_t render_mode = 0;
  PelPatternSelection fill_pattern;
  PelPatternSelection stroke_pattern;
};

// What one run resolves names with: its page's or form's maps and the forms it may draw (null:
// none).
struct PelContentMaps {
  const PelResourceMaps& resources;
  const FormXObjectMap* forms = nullptr;
};

// What every run of one page shares: the builder, the page's images and the work budget.
struct PelContentPage {
  PelTextPageBuilder& builder;
  const ImageXObjectMap* images = nullptr;
  bool make_pictures = false;
  PelPagePictures pictures = {};  // made once per image on this page
  int64_t operators_run = 0;  // over the page and every form it enters
  int64_t forms_entered = 0;
  int64_t content_bytes_read = 0;  // likewise
  bool budget_exhausted = false;
  uint64_t glyphs_placed = 0;  // primary characters handed on, over the page and its forms
  // The number of each replacement text of a span with /ActualText, likewise: spans with the same
  // text share one, so that the same text drawn twice at one place reads once.
  std::map<std::vector<uint32_t>, uint32_t> replacement_span_numbers = {};
  // When set, the run reports where the glyphs it shows in the probe's areas come from instead of
  // building text.
  PelGlyphSourceProbe* probe = nullptr;
  // The font names its characters share, one per name.
  std::vector<PelFontName> font_names = {};
};

// Whose text the glyphs shown inside a marked-content span give.
enum class PelSpanGlyphText : uint8_t {
  inherited,  // BMC: as in the enclosing span
  own,        // BDC without ActualText: the glyphs' own code points
  replaced,   // BDC with ActualText: only the span's ActualText, never the glyphs' own
};

// Glyphs of a span that its ActualText stands for but that no letter of the text matched: the
// text is shared out over their box once it is known which part of it they stand for.
struct PelHeldGlyphs {
  uint32_t count = 0;
  PelMatrix first{};  // the first held glyph's matrix: the box's baseline, direction and size
  int32_t vertical = 0;
  // The box along the first glyph's advance direction, in its em from its origin, of the glyphs
  // that advance the pen (`advancing`: there is one); (0, 0) while there is none.
  bool advancing = false;
  float low = 0.0f;
  float high = 0.0f;
  // The state the first glyph was shown in: the text takes its font, colour and style.
  std::unique_ptr<PelGraphicsState> state;
};

// One open marked-content span: its ActualText not yet consumed.
struct PelMarkedContentEntry {
  std::vector<uint32_t> actual_text;
  PelSpanGlyphText glyph_text = PelSpanGlyphText::inherited;
  // The page's glyphs_placed after the last glyph that stood for this span's text; 0 for none.
  uint64_t last_glyph = 0;
  uint32_t replacement_span = 0;  // the span's number on the page when it has /ActualText
  PelHeldGlyphs held = {};
};

using PelMarkedContentStack = std::vector<PelMarkedContentEntry>;

struct PelPendingString;

struct PelContentRun {
  PelContentPage& page;
  const PelContentMaps& maps;
  PelGraphicsState state;
  PelMarkedContentStack marked_content;
  size_t marked_content_overflow = 0;  // spans opened beyond the depth cap, not yet closed
  // Storage reused by every shown string of the run.
  std::shared_ptr<PelPendingString> pending;
  uint32_t replacement_span = 0;  // the span whose text is being emitted (0: none)
};

}  // namespace PelExtract
