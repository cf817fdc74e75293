/*
 * Scans a content stream once without running it, counting its operators and noting drawing events
 * (paths painted, clips, images, shadings, q and Q, matrices, fonts, colours, patterns, text
 * shown), each tagged with its marked-content depth. Operands are stepped over, and the offsets
 * where the last six began are kept in a ring so that the operator, when it comes, can point back
 * at them. Operators are classified by one switch on their name packed into an integer. Events
 * hold byte offsets, not values: shown_codes and operand_name read them back from the same content
 * the events were noted in.
 */
#include "extract/drawing_events.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pdf/content_operands.h"
#include "pdf/name_decoding.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

namespace {

// What an operator does for the expansion. Operators are told apart by one switch: the scan
// meets every operator of every stream drawn.
enum class PelOperatorRole : uint8_t {
  // Operators with no role still count as operators, and they reset the operand count and the path
  // start at the end of the scan loop.
  none,
  fill,  // a path painted
  stroke,
  fill_and_stroke,
  path,  // a path built
  clip,
  inline_image,
  shading,
  open_marked,
  close_marked,
  save,
  restore,
  concat,
  draw,
  font,
  render_mode,
  end_text,
  fill_color_named,  // scn, SCN: a pattern when their last operand is a name
  stroke_color_named,
  fill_color,
  stroke_color,
  state,
  show,
  begin_text,
  text_matrix,
  text_move,
  next_line,
  leading,
  text_scale,
  line_width,
};

// Packs the bytes big-endian into one integer, for example "cm" gives 0x63 << 8 | 0x6D = 0x636D,
// so that case labels can be compile-time constants.
constexpr uint32_t packed_name(std::string_view name) {
  uint32_t code = 0;
  for (const char c : name) code = code << 8 | static_cast<uint8_t>(c);
  return code;
}

PelOperatorRole role_of(std::string_view name) {
  using Role = PelOperatorRole;
  // Every listed operator has at most three bytes, so longer names are rejected before packing and
  // each packed name fits in 24 bits.
  if (name.empty() || name.size() > 3) return Role::none;
  switch (packed_name(name)) {
    case packed_name("f"): case packed_name("F"): case packed_name("f*"):
      return Role::fill;
    case packed_name("S"): case packed_name("s"):
      return Role::stroke;
    case packed_name("B"): case packed_name("B*"): case packed_name("b"): case packed_name("b*"):
      return Role::fill_and_stroke;
    case packed_name("m"): case packed_name("l"): case packed_name("c"): case packed_name("v"):
    case packed_name("y"): case packed_name("re"): case packed_name("h"):
      return Role::path;
    case packed_name("W"): case packed_name("W*"):
      return Role::clip;
    case packed_name("BI"): return Role::inline_image;
    case packed_name("sh"): return Role::shading;
    case packed_name("BMC"): case packed_name("BDC"): return Role::open_marked;
    case packed_name("EMC"): return Role::close_marked;
    case packed_name("q"): return Role::save;
    case packed_name("Q"): return Role::restore;
    case packed_name("cm"): return Role::concat;
    case packed_name("Do"): return Role::draw;
    case packed_name("Tf"): return Role::font;
    case packed_name("Tr"): return Role::render_mode;
    case packed_name("ET"): return Role::end_text;
    case packed_name("scn"): return Role::fill_color_named;
    case packed_name("SCN"): return Role::stroke_color_named;
    case packed_name("rg"): case packed_name("g"): case packed_name("k"): case packed_name("sc"):
    case packed_name("cs"):
      return Role::fill_color;
    case packed_name("RG"): case packed_name("G"): case packed_name("K"): case packed_name("SC"):
    case packed_name("CS"):
      return Role::stroke_color;
    case packed_name("gs"): return Role::state;
    case packed_name("Tj"): case packed_name("'"): case packed_name("\""): case packed_name("TJ"):
      return Role::show;
    case packed_name("BT"): return Role::begin_text;
    case packed_name("Tm"): return Role::text_matrix;
    case packed_name("Td"): case packed_name("TD"): return Role::text_move;
    case packed_name("T*"): return Role::next_line;
    case packed_name("TL"): return Role::leading;
    case packed_name("Tz"): return Role::text_scale;
    case packed_name("w"): return Role::line_width;
    default:
      return Role::none;
  }
}

bool ends_operator(uint8_t byte) { return is_pdf_whitespace(byte) || is_pdf_delimiter(byte); }

// A view into the stream's bytes, not a copy: it stays valid only while `content` lives, and it
// needs begin <= end <= size.
std::string_view stream_text(const std::vector<uint8_t>& content, uint32_t begin, uint32_t end) {
  return {reinterpret_cast<const char*>(content.data()) + begin, end - begin};
}

}  // namespace

// The codes a text operand shows: the bytes of its string, or of every string of its array.
std::string shown_codes(const std::vector<uint8_t>& content, const PelDrawingEvent& event) {
  // The event's begin is where the operand starts; if it cannot be read again, nothing is shown. A
  // Tj string gives its bytes, and a TJ array's items are appended in order.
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
  // Event offsets are 32-bit, so the scan stops at UINT32_MAX.
  const size_t size = std::min<size_t>(content.size(), UINT32_MAX);
  size_t position = 0;
  // Where the last six operands began (cm reads six), and where the last two ended.
  std::array<size_t, 6> begins{};
  // previous_end lets Tf end its event at the font name, which is the second-to-last operand.
  size_t last_end = 0, previous_end = 0;
  size_t operands = 0;
  uint32_t marked_depth = 0;
  size_t path_begin = 0;  // after the last operator that builds no path
  bool clipping_text = false;  // a text rendering mode that adds to the clip (4 to 7)
  int64_t clip_codes = 0;      // codes shown into the clip by the open text object
  // begin_back(1) is the latest operand. For example, with operands = 7, slot 7 % 6 = 0 holds the
  // seventh operand's start. It is only meaningful for back <= min(operands, 6), which every
  // caller checks first.
  const auto begin_back = [&](size_t back) { return begins[(operands - back) % begins.size()]; };
  while (true) {
    skip_content_space_and_comments(content, position);
    if (position >= size) break;
    const size_t begin = position;
    if (skip_content_value(content, position)) {
      begins[operands % begins.size()] = begin;
      previous_end = last_end;
      last_end = std::min(position, size);
      ++operands;
      continue;
    }
    // A failed skip may still have moved the position, so the end of the stream is checked again.
    if (position >= size) break;
    // A stray delimiter, such as an unmatched ']', is stepped over by one byte so that the loop
    // always progresses.
    if (is_pdf_delimiter(content[position])) {
      ++position;
      continue;
    }
    while (position < size && !ends_operator(content[position])) ++position;
    const std::string_view name = stream_text(content, static_cast<uint32_t>(begin),
                                              static_cast<uint32_t>(position));
    // Every operator counts, including ones the switch does not know.
    ++stream.operators;
    auto note = [&](PelDrawingEventKind kind, size_t from, size_t to, size_t extra = 0) {
      stream.events.push_back({kind, static_cast<uint32_t>(from), static_cast<uint32_t>(to),
                               static_cast<uint32_t>(std::min<size_t>(extra, UINT32_MAX)),
                               marked_depth});
    };
    // Decides whether scn and SCN select a pattern: their last operand begins with '/'.
    const bool named_operand = operands >= 1 && content[begin_back(1)] == '/';
    using Role = PelOperatorRole;
    switch (const Role role = role_of(name)) {
      case Role::fill:
      case Role::stroke:
      case Role::fill_and_stroke:
        ++stream.painted_paths;
        // The event spans the whole path, from just after the last non-path operator up to the
        // painting operator. Its extra is 1 for fill, 2 for stroke and 3 for both.
        note(PelDrawingEventKind::paint_path, path_begin, begin,
             role == Role::fill ? 1 : role == Role::stroke ? 2 : 3);
        break;
      // The clip falls into the path case, so the path start is kept, and the clip and the path it
      // uses stay inside the next paint's span.
      case Role::clip:
        note(PelDrawingEventKind::clip_path, begin, position);
        [[fallthrough]];
      case Role::path:
        // This continue skips the reset of path_begin at the end of the loop.
        operands = 0;
        continue;
      case Role::inline_image: {
        std::array<double, 2> size{};
        // The image dictionary and its data are stepped over here, and the width and height are
        // read.
        skip_inline_image_dict(content, position, nullptr, &size);
        const auto side = [](double value) {
          return static_cast<uint32_t>(std::min(value, static_cast<double>(UINT32_MAX)));
        };
        // For images, the event's begin and end fields hold the width and height clamped to 32
        // bits, not offsets.
        stream.events.push_back({PelDrawingEventKind::inline_image, side(size[0]), side(size[1]),
                                 0, marked_depth});
        break;
      }
      case Role::shading:
        if (operands >= 1) note(PelDrawingEventKind::shade, begin_back(1), last_end);
        break;
      case Role::open_marked:
        ++marked_depth;
        // Each opened span adds its own depth, so BMC BMC adds 1 + 2 = 3.
        stream.marked_copying += marked_depth;
        ++stream.marked_opened;
        break;
      case Role::close_marked:
        // An unmatched EMC leaves the depth at zero instead of wrapping.
        if (marked_depth > 0) --marked_depth;
        break;
      case Role::save:
        note(PelDrawingEventKind::save, begin, position);
        break;
      case Role::restore:
        note(PelDrawingEventKind::restore, begin, position);
        break;
      case Role::concat:
        // The event covers the operator itself, and extra points at the first of its six operands.
        if (operands >= 6) note(PelDrawingEventKind::concat, begin, position, begin_back(6));
        break;
      case Role::draw:
        if (operands >= 1) note(PelDrawingEventKind::draw_xobject, begin_back(1), last_end);
        break;
      case Role::font:
        // The span is the font name, and extra points at the size operand.
        if (operands >= 2)
          note(PelDrawingEventKind::set_font, begin_back(2), previous_end, begin_back(1));
        break;
      case Role::render_mode:
        if (operands >= 1) {
          PelContentValue mode;
          size_t at = begin_back(1);
          // Any Tr whose operand cannot be read, or lies outside 4 to 7, turns clipping text off.
          clipping_text = read_content_value(content, at, mode) && mode.number >= 4 &&
                          mode.number <= 7;
        }
        break;
      case Role::end_text:
        // One event per text object, at ET, holding the count of code bytes shown into the clip;
        // the count restarts at every ET.
        if (clip_codes > 0) note(PelDrawingEventKind::clip_text, begin, position, clip_codes);
        clip_codes = 0;
        break;
      case Role::fill_color_named:
      case Role::stroke_color_named:
        if (named_operand) {
          // A pattern event spans only the name operand.
          note(role == Role::fill_color_named ? PelDrawingEventKind::select_pattern
                                              : PelDrawingEventKind::select_stroke_pattern,
               begin_back(1), last_end);
          break;
        }
        note(role == Role::fill_color_named ? PelDrawingEventKind::fill_color
                                            : PelDrawingEventKind::stroke_color,
             begin, position);
        break;
      case Role::fill_color:
        note(PelDrawingEventKind::fill_color, begin, position);
        break;
      case Role::stroke_color:
        note(PelDrawingEventKind::stroke_color, begin, position);
        break;
      case Role::state:
        if (operands >= 1) note(PelDrawingEventKind::set_state, begin_back(1), last_end);
        break;
      case Role::begin_text:
        note(PelDrawingEventKind::begin_text, begin, position);
        break;
      case Role::text_matrix:
        // The from and to fields are unused here; extra points at the first of the six operands.
        if (operands >= 6) note(PelDrawingEventKind::text_matrix, 0, 0, begin_back(6));
        break;
      case Role::text_move:
        if (operands >= 2)
          note(PelDrawingEventKind::text_move, name == "TD" ? 1 : 0, 0, begin_back(2));
        break;
      case Role::next_line:
        note(PelDrawingEventKind::next_line, begin, position);
        break;
      case Role::leading:
      case Role::text_scale:
      case Role::line_width:
        if (operands >= 1) {
          note(PelDrawingEventKind::set_number,
               role == Role::leading ? kLeading : role == Role::text_scale ? kTextScale
                                                                           : kLineWidth,
               0, begin_back(1));
        }
        break;
      case Role::show:
        // The quote operators move to the next line before showing, so a next_line event comes
        // before their show event.
        if (name != "Tj" && name != "TJ") note(PelDrawingEventKind::next_line, begin, position);
        if (operands >= 1) {
          // The last operand is the string for all four operators, including the string after the
          // two spacings of ".
          note(PelDrawingEventKind::show_text, begin_back(1), last_end);
          // Every code shown is work for the renderer, whatever the font maps it to.
          const auto codes =
              static_cast<int64_t>(shown_codes(content, stream.events.back()).size());
          // The count is of string bytes, so a font with two-byte codes adds two per glyph.
          stream.operators += codes;
          if (clipping_text) clip_codes += codes;
        }
        break;
      case Role::none:
        break;
    }
    // Resets so that the next operator sees only its own operands, and so that the next painted
    // path begins after this operator.
    operands = 0;
    path_begin = position;
  }
}

// The name operand of the event, its "#xx" escapes read, as resource keys are read.
std::string operand_name(const std::vector<uint8_t>& content, const PelDrawingEvent& event) {
  // Only a span beginning with '/' gives a name; anything else gives an empty string.
  const std::string_view text = stream_text(content, event.begin, event.end);
  if (text.size() < 2 || text[0] != '/') return {};
  return decode_pdf_name(text.substr(1));
}

}  // namespace PelExtract
