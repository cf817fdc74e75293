/*
 * Builds the vertical metrics of a page's or a form's fonts: ascent, descent, base name, writing
 * mode and style flags. The collector first gathers the fonts' matrices, then hands each font
 * number to collect_cached_fonts. Its build loads the font object and starts from the base-14
 * defaults. It then takes the first source that answers: the descriptor's metrics, a Type3 font's
 * /FontBBox mapped through its matrix, or a measurement of the font program. The result is clamped
 * and kept per font number in the document's vertical-metrics cache.
 */
#include "pdf_fonts/page_font_vertical_metrics.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/encodings.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/font_encoding_name.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/font_style.h"
#include "pdf_fonts/freetype_measure.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {
namespace {

// Ascent and descent of a Type3 font's glyph box mapped through its font matrix (b, d, f).
bool type3_box_extent(PelPdfDocument& document, std::string_view dict, const PelFontMatrix& matrix,
                      PelFontVerticalMetrics& metrics) {
  std::string array_text;
  PelBox box;
  // A missing or malformed box returns false and leaves the metrics untouched, so the caller goes
  // on to measure the program.
  if (!number_array_value_of_key(document, dict, "/FontBBox", array_text) || !parse_rect_array(array_text, box)) {
    return false;
  }
  // Only the matrix row that gives text-space height is needed: a glyph-space point (x, y) lands
  // at height b*x + d*y + f.
  const float b = matrix[1];
  const float d = matrix[3];
  const float f = matrix[5];
  // All four corners are tried because a skewed or rotated matrix can put the extremes at any
  // corner. With b=0, d=0.001, f=0 and a box of 0 -200 1000 800, the heights are -0.2, 0.8, -0.2
  // and 0.8, giving ascent 0.8 and descent -0.2.
  const std::array<float, 4> heights = {b * box[0] + d * box[1] + f, b * box[0] + d * box[3] + f,
                                        b * box[2] + d * box[1] + f, b * box[2] + d * box[3] + f};
  metrics.ascent = *std::max_element(heights.begin(), heights.end());
  metrics.descent = *std::min_element(heights.begin(), heights.end());
  return true;
}

PelFontVerticalMetrics build_vertical_metrics(PelPdfDocument& document, int32_t font_number,
                                              const PelFontMatrix& matrix) {
  const PelPdfObject font = load_font_object(document, font_number);
  const std::string_view dict = font.dict_text;
  const std::string base_name = normalize_base_font_name(name_value_of_key(dict, "/BaseFont"));
  const bool type3 = is_type3_subtype(name_value_of_key(dict, "/Subtype"));

  // The defaults stay in place whenever the descriptor, the box and the program all give nothing.
  PelFontVerticalMetrics metrics = base14_vertical_metrics(base_name);
  metrics.base_name = base_name;
  metrics.vertical = font_writing_mode(dict, document_font_object_source(document));

  std::string descriptor;
  bool taken = false;
  if (find_font_descriptor(document, font, descriptor)) taken = read_descriptor_metrics(document, descriptor, metrics);
  // Short-circuit order: the box is read only for Type3 fonts whose descriptor gave nothing, and
  // the program is measured only when neither applied.
  if (!taken && !(type3 && type3_box_extent(document, dict, matrix, metrics))) {
    measure_font_ascent_descent(document, font, metrics);
  }
  clamp_ascent_descent(metrics);
  metrics.derive_style_flags();
  return metrics;
}

}  // namespace

FontVerticalMetricsMap collect_page_font_vertical_metrics(PelPdfDocument& document, int32_t page_index) {
  return collect_font_vertical_metrics(document, walk_page_font_resources(document, page_index));
}

FontVerticalMetricsMap collect_font_vertical_metrics(PelPdfDocument& document, const PelFontNumbers& fonts) {
  // An empty font list returns before the matrices are collected and before the caches are locked.
  if (fonts.empty()) return {};
  const FontMatrices matrices = collect_font_matrices(document, fonts);
  PelFontCaches& caches = font_caches_of(document);
  return collect_cached_fonts(fonts, caches.mutex, caches.builds, caches.vertical_metrics_cache,
                              [&](const std::string& name, int32_t number) -> std::optional<PelFontVerticalMetrics> {
                                // A font with no collected matrix is built with the identity
                                // matrix.
                                const auto matrix = matrices.find(name);
                                return build_vertical_metrics(
                                    document, number, matrix != matrices.end() ? matrix->second : kIdentityFontMatrix);
                              });
}

}  // namespace PelExtract
