#pragma once

// The maps that resolve the names a content stream uses: fonts, colour spaces, the fonts that
// graphics states set and property lists. A page's content and every form it draws read one such
// record, a form's starting as a whole copy of its parent's, so no map can be left behind.

#include <cstdint>

#include "extract/color_space.h"
#include "extract/property_lists.h"
#include "pdf_fonts/dense_code_tables.h"
#include "pdf_fonts/font_maps.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelResourceMaps {
  FontUnicodeMaps unicode_maps;
  FontWidthMaps widths;
  FontCodeBytes code_bytes;
  FontCodespaceRanges codespace_ranges;
  FontMatrices font_matrices;
  FontVerticalMetricsMap vertical_metrics;
  FontW2Maps w2;
  FontDenseCodes dense_codes;  // of the fonts above, made from their width and Unicode maps
  ColorSpaceMap color_spaces;
  PelExtGStateFonts extgstate_fonts;
  PelPropertyLists properties;
};

PelResourceMaps collect_page_resource_maps(PelPdfDocument& document, int32_t page_index);

}  // namespace PelExtract
