#pragma once
// The work of drawing a page as a renderer does it: the page's content and its annotations'
// appearances, with every form and Type3 glyph they draw expanded each time it is drawn, a tiling
// pattern's cell counted for each tile of each area it fills and a soft mask's group for each
// object it masks, measured against extraction's page budgets before the page is handed to
// pdfium, which has no budget of its own.

#include <cstdint>

namespace PelExtract {

struct PelPdfDocument;

struct PelDrawingCost {
  // Over the page, its forms and glyphs, each counted per drawing; with every code shown, and a
  // kDrawingFineStepsPerOperator-th of an operator per image sample and function step.
  int64_t operators = 0;
  // Forms, Type3 glyph procedures and appearances drawn; pattern cells and mask groups once each.
  int64_t forms_drawn = 0;
  int64_t page_paths = 0;   // paths the page's own content paints (forms and glyphs aside)
  int64_t content_bytes = 0;  // read over the page, its forms and glyphs, per drawing
  // Function steps of the function-based shadings drawn, per square unit of the page: each is
  // evaluated once for every device pixel it covers, so a render at scale s does s² of them.
  double area_steps = 0;
  // False when a budget ran out (the counts stop there), or for a pattern or mask drawn inside
  // itself or nested too deep.
  bool within_budget = true;
};

// What is measured: the work of drawing the page (rendering), or of loading its objects, as
// listing its drawings or editing it does (pdfium parses the page and the forms it draws, each
// where it is drawn, and a Type3 glyph once for its width; it draws no glyph, pattern, mask,
// image, shading or annotation).
enum class PelDrawingWork : uint8_t { drawing, loading };

// Expands the page `page_index` until the expansion ends or a budget runs out. An index outside
// the page list costs nothing.
PelDrawingCost measure_page_drawing(PelPdfDocument& document, int32_t page_index,
                                    PelDrawingWork work = PelDrawingWork::drawing);

// Whether a render at `scale` pixels per unit stays within the page budget: the operators with
// the function steps the render's pixels take.
bool render_within_budget(const PelDrawingCost& cost, float scale);

}  // namespace PelExtract
