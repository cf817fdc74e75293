#pragma once
// Which paths of a page's own content paint with a pattern, listed as pdfium lists the page's
// path objects: pdfium reports a placeholder colour for such a paint (white for a shading, grey
// for a coloured tiling pattern), which no caller can tell from a real one.

#include <cstdint>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;

struct PelPathPaint {
  bool fill_pattern = false;
  bool stroke_pattern = false;
};

struct PelPagePathPaints {
  // One entry per path object pdfium makes of the page's own content, in the content's order.
  std::vector<PelPathPaint> paths;
  bool selects_patterns = false;  // a pattern or the Pattern space is selected somewhere
};

// Empty for an index outside the page list.
PelPagePathPaints page_path_paints(PelPdfDocument& document, int32_t page_index);

}  // namespace PelExtract
