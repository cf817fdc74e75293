/*
 * Gathers the font maps of a form's own resources by running every page collector over the
 * resources' fonts, then merges each result into the caller's maps.
 */
#include "pdf_fonts/form_font_maps.h"

#include <mutex>
#include <string>

#include "pdf/document.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/held_font_programs.h"
#include "pdf_fonts/page_font_collection.h"
#include "pdf_fonts/page_font_vertical_metrics.h"
#include "pdf_fonts/page_font_widths.h"
#include "pdf_fonts/page_unicode_maps.h"

namespace PelExtract {
namespace {

// The form's fonts replace what the parent gave under their names, also where a collector has
// nothing for a font (code-space ranges of a simple font, /W2 of most fonts).
template <typename Map>
void replace_entries(Map& out, Map built, const PelFontNumbers& fonts) {
  // Erasing first means a font the collector returned nothing for loses the parent's entry instead
  // of keeping it under the form's name.
  for (const auto& entry : fonts) out.erase(entry.first);
  for (auto& [name, value] : built) out[name] = std::move(value);
}

}  // namespace

void collect_resource_font_maps(PelPdfDocument& document, std::string_view resources_text,
                                FontUnicodeMaps& unicode_maps, FontWidthMaps& width_maps,
                                FontCodeBytes& code_bytes, FontCodespaceRanges& codespace_ranges,
                                FontMatrices& font_matrices,
                                FontVerticalMetricsMap& vertical_metrics, FontW2Maps* w2_maps) {
  // Empty resources, or resources without fonts, leave every map untouched.
  if (resources_text.empty()) return;
  const PelFontNumbers fonts = resource_font_entries(document, resources_text);
  if (fonts.empty()) return;
  // Stays alive across every collector call below, so all of them run under the same holding.
  const PelFontProgramHolding holding;
  replace_entries(unicode_maps, collect_font_unicode_maps(document, fonts), fonts);
  replace_entries(width_maps, collect_font_widths(document, fonts), fonts);
  replace_entries(code_bytes, collect_font_code_bytes(document, fonts), fonts);
  replace_entries(codespace_ranges, collect_font_codespace_ranges(document, fonts), fonts);
  replace_entries(font_matrices, collect_font_matrices(document, fonts), fonts);
  replace_entries(vertical_metrics, collect_font_vertical_metrics(document, fonts), fonts);
  // /W2 metrics are collected only when the caller passes a map for them.
  if (w2_maps != nullptr) replace_entries(*w2_maps, collect_font_w2_metrics(document, fonts), fonts);
}

}  // namespace PelExtract
