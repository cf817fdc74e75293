#pragma once

// The font and colour-space maps of one page, collected together because the page's content and
// the forms it draws read the same set.

#include <cstdint>

#include "extract/color_space.h"
#include "extract/property_lists.h"
#include "pdf_fonts/font_maps.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelPageResourceMaps {
  FontUnicodeMaps unicode_maps;
  FontWidthMaps widths;
  FontCodeBytes code_bytes;
  FontCodespaceRanges codespace_ranges;
  FontMatrices font_matrices;
  FontVerticalMetricsMap vertical_metrics;
  ColorSpaceMap color_spaces;
  PelExtGStateFonts extgstate_fonts;
  PelPropertyLists properties;
};

PelPageResourceMaps collect_page_resource_maps(PelPdfDocument& document, int32_t page_index);

}  // namespace PelExtract
