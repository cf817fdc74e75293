#pragma once
// The content-stream interpreter of text extraction: runs a page's or a form's content, keeping
// the graphics state that matters for text, and hands shown text, images and forms on.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extract/content_run.h"

namespace PelExtract {

// What a run starts from besides the defaults: all unset for a page.
struct PelContentStart {
  std::optional<PelMatrix> ctm;
  int32_t depth = 0;  // forms between the page and this run
  std::optional<PelBox> page_rect;
  std::optional<PelBox> clip;
  std::optional<int32_t> fill_color;
  std::optional<int32_t> stroke_color;
  PelSharedColorSpace fill_space;  // null: Gray
  PelSharedColorSpace stroke_space;
  std::optional<int32_t> render_mode;
  std::vector<std::string> form_path;  // names of the forms through which the run was reached
  // Object numbers of the forms being drawn, outermost first: a form that draws itself, directly
  // or through others, is not entered again (viewers refuse the cycle the same way).
  std::vector<int32_t> form_objects;
  int32_t probe_drawing = 0;  // the run's drawing in the page's probe, when it has one
  // Patterns selected by the content that drew this run: a form paints with them.
  PelPatternSelection fill_pattern;
  PelPatternSelection stroke_pattern;
};

// Runs `content` and adds what it shows to the page's builder. Never reports an error: malformed
// content is skipped.
void interpret_content_stream(const std::vector<uint8_t>& content, PelContentPage& page,
                              const PelContentMaps& maps, const PelContentStart& start);

// Path box state: the box of the points of the current path, in page space.
struct PelPathBox {
  bool valid = false;
  PelBox box{};
};

void extend_path_bbox(PelPathBox& path, float x, float y);

float clamp_unit(float value);

}  // namespace PelExtract
