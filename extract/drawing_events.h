// The events of a content stream that the drawing budget follows: what the stream draws (forms,
// images, glyphs, shadings, patterns), and the state those drawings depend on, each noted where
// its operand lies in the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/dict_text.h"

namespace PelExtract {

// What of a content stream matters to the expansion, in the order the stream does it. An event
// keeps where its operand lies in the stream rather than a copy of it.
enum class PelDrawingEventKind : uint8_t {
  draw_xobject,
  set_font,
  show_text,
  select_pattern,         // scn naming a pattern: its cell, when it is a tiling one
  select_stroke_pattern,  // SCN naming one
  fill_color,             // any other fill colour: no pattern
  stroke_color,
  set_state,  // gs: the group of the soft mask it sets, if any
  save,
  restore,
  concat,         // cm: `extra` holds where its first operand begins
  paint_path,     // begin-end: the path's construction; extra: 1 fill, 2 stroke, 3 both
  inline_image,   // BI: `begin` its width, `end` its height (0 when not given)
  shade,          // sh: its shading's name
  clip_path,      // W or W*
  clip_text,      // ET of a text object that clips: extra holds the codes it showed
  begin_text,     // BT
  text_matrix,    // Tm: `extra` holds where its first operand begins
  text_move,      // Td, TD (extra as for Tm; `begin` 1 for TD, which sets the leading)
  next_line,      // T*, and ' and " before they show
  set_number,     // TL, Tz, w: `extra` where the operand begins, `begin` which (PelNumberKind)
};

enum PelNumberKind : uint32_t { kLeading, kTextScale, kLineWidth };

struct PelDrawingEvent {
  PelDrawingEventKind kind;
  uint32_t begin;  // the operand's bytes in the stream
  uint32_t end;
  uint32_t extra;         // what the kind notes besides (Tf: where the size begins)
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
  int32_t number = 0;
  PelMatrix matrix{1, 0, 0, 1, 0, 0};
  PelBox box{};  // /BBox, for an appearance mapped onto its annotation's /Rect
  bool tiling_pattern = false;
  double x_step = 0, y_step = 0;
};


// Counts the operators of `stream.content` and notes its events and its painted paths.
void summarize_content(PelDrawnStream& stream);

// The codes a text operand shows: the bytes of its string, or of every string of its array.
std::string shown_codes(const std::vector<uint8_t>& content, const PelDrawingEvent& event);

// The name operand of the event, its "#xx" escapes read, as resource keys are read.
std::string operand_name(const std::vector<uint8_t>& content, const PelDrawingEvent& event);

}  // namespace PelExtract
