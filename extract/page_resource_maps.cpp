/*
 * Gathers into one PelResourceMaps record every map that a page's content resolves names through.
 * It calls the page font collectors first, then builds the dense codes from the widths and Unicode
 * maps already collected. Last it reads the colour spaces, and from the page's resources text it
 * reads the fonts that graphics states set and the property lists.
 */
#include "extract/page_resource_maps.h"

#include "extract/color_space_resources.h"
#include "extract/page_resources.h"
#include "pdf_fonts/held_font_programs.h"
#include "pdf_fonts/page_font_collection.h"
#include "pdf_fonts/page_font_vertical_metrics.h"
#include "pdf_fonts/page_font_widths.h"
#include "pdf_fonts/page_unicode_maps.h"

namespace PelExtract {

PelResourceMaps collect_page_resource_maps(PelPdfDocument& document, int32_t page_index) {
  PelResourceMaps maps;
  // The encoding and width collectors of a font share its decoded program.
  const PelFontProgramHolding holding;
  maps.unicode_maps = collect_page_font_unicode_maps(document, page_index);
  maps.widths = collect_page_font_widths(document, page_index);
  maps.code_bytes = collect_page_font_code_bytes(document, page_index);
  maps.codespace_ranges = collect_page_font_codespace_ranges(document, page_index);
  maps.font_matrices = collect_page_font_matrices(document, page_index);
  maps.vertical_metrics = collect_page_font_vertical_metrics(document, page_index);
  maps.w2 = collect_page_font_w2_metrics(document, page_index);
  // This has to follow the width and Unicode collection, because it reads maps.widths and
  // maps.unicode_maps.
  maps.dense_codes = collect_dense_codes(document, maps.widths, maps.unicode_maps);
  maps.color_spaces = collect_page_color_spaces(document, page_index);
  // The resources text is read once here and then passed to both of the lookups that follow.
  const std::string resources = page_resources_text(document, page_index);
  maps.extgstate_fonts = extgstate_fonts(document, resources);
  maps.properties = collect_property_lists(document, resources);
  return maps;
}

}  // namespace PelExtract
