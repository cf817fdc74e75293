// The work of drawing a shading as the renderer does it. A function-based shading (type 1)
// evaluates its function for every device pixel of its domain; axial and radial ones (2, 3)
// evaluate it for a fixed number of samples per drawing; mesh shadings (4 to 7) once per vertex
// of their data. A PostScript function costs a step per token of its program.
#pragma once

#include <cstdint>
#include <string_view>

#include "pdf/dict_text.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelShadingWork {
  // Function-based: steps for each device pixel of `domain` (x0, y0, x1, y1 in shading space)
  // mapped by `matrix` into the space of whoever draws it.
  double steps_per_pixel = 0;
  PelBox domain{0, 0, 1, 1};
  PelMatrix matrix{1, 0, 0, 1, 0, 0};
  // Any other type: steps of one drawing.
  int64_t steps = 0;
};

// The work of the shading given by `value` (a reference, or a dictionary written in place).
PelShadingWork shading_work(PelPdfDocument& document, std::string_view value);

}  // namespace PelExtract
