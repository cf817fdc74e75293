#include "pdf_fonts/form_font_maps.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/cid_widths.h"
#include "pdf_fonts/encodings.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/font_encoding_name.h"
#include "pdf_fonts/font_numbers.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/font_style.h"
#include "pdf_fonts/font_unicode_map.h"
#include "pdf_fonts/page_font_collection.h"
#include "pdf_fonts/widths_array.h"

namespace PelExtract {
namespace {

constexpr int32_t kDefaultWidthKey = -1;
constexpr int32_t kLastSimpleCode = 255;
constexpr uint32_t kEstimateCode = 110;  // "n" stands for a default width


PelFontVerticalMetrics read_vertical_metrics(PelPdfDocument& document, const PelPdfObject& font,
                                             bool type3,
                                             const PelFontMatrix& matrix, bool matrix_parsed) {
  const std::string_view dict = font.dict_text;
  PelFontVerticalMetrics metrics = base14_vertical_metrics(name_value_of_key(dict, "/BaseFont"));
  metrics.vertical = font_writing_mode(dict, document_font_object_source(document));
  std::string descriptor;
  std::pair<float, float> ascent_descent = {metrics.ascent, metrics.descent};
  PelBox box{};
  std::string box_text;
  if (find_font_descriptor(document, font, descriptor) &&
      read_descriptor_ascent_descent(descriptor, ascent_descent)) {
    metrics.ascent = ascent_descent.first;
    metrics.descent = ascent_descent.second;
  } else if (type3 && array_value_of_key(document, dict, "/FontBBox", box_text) &&
             parse_rect_array(box_text, box)) {
    const float b = matrix_parsed ? matrix[1] : 0.0f;
    const float d = matrix_parsed ? matrix[3] : 0.001f;
    const float f = matrix_parsed ? matrix[5] : 0.0f;
    const std::array<float, 4> heights = {b * box[0] + d * box[1] + f, b * box[0] + d * box[3] + f,
                                          b * box[2] + d * box[1] + f, b * box[2] + d * box[3] + f};
    metrics.ascent = *std::max_element(heights.begin(), heights.end());
    metrics.descent = *std::min_element(heights.begin(), heights.end());
  }
  clamp_ascent_descent(metrics);
  return metrics;
}

// /MissingWidth of the font's own descriptor in em, or a negative value for none.
float own_missing_width(PelPdfDocument& document, std::string_view dict) {
  std::string descriptor;
  read_missing_width_descriptor(document, dict, descriptor);
  const double width = number_value_of_key(descriptor, "/MissingWidth", 0.0);
  return width > 0 ? clamp_font_float(width / 1000.0, -1.0f) : -1.0f;
}

CodeWidthMap read_widths(PelPdfDocument& document, std::string_view dict, const std::string& subtype,
                         bool type3, const PelFontMatrix& matrix, bool matrix_parsed) {
  CodeWidthMap widths;
  const float missing_width = own_missing_width(document, dict);
  const std::string estimate_name = normalize_base_font_name(name_value_of_key(dict, "/BaseFont"));
  const float estimated_default = missing_width > 0 ? missing_width
                                                    : base14_default_width(estimate_name, kEstimateCode);
  if (subtype == "Type0") {
    const std::vector<int32_t> descendants = references_of_key(document, dict, "/DescendantFonts");
    if (!descendants.empty()) {
      const std::string descendant = document.load_object(descendants.front()).dict_text;
      widths[kDefaultWidthKey] = clamp_font_float(number_value_of_key(descendant, "/DW", 1000.0) / 1000.0, 1.0f);
      std::string array_text;
      if (array_value_of_key(document, descendant, "/W", array_text)) parse_cid_widths(array_text, widths);
    }
    widths.try_emplace(kDefaultWidthKey, estimated_default);
    return widths;
  }
  std::string array_text;
  const bool has_widths = array_value_of_key(document, dict, "/Widths", array_text);
  if (type3) {
    int32_t first = clamp_font_integer(number_value_of_key(dict, "/FirstChar", -1.0), -1);
    int32_t last = clamp_font_integer(number_value_of_key(dict, "/LastChar", -1.0), -1);
    if (first < 0 || last > kLastSimpleCode || last < first) first = last = 0;
    const float scale = matrix_parsed ? matrix[0] : 1.0f;
    if (has_widths) {
      for (const auto& [code, number] : read_widths_array(array_text, first, last)) {
        widths[code] = scale_type3_width(clamp_font_float(number, 0.0f), scale);
      }
    }
    widths[kDefaultWidthKey] = 0.0f;
    return widths;
  }
  const int32_t first = std::max(clamp_font_integer(number_value_of_key(dict, "/FirstChar", 0.0), 0), 0);
  int32_t last = clamp_font_integer(number_value_of_key(dict, "/LastChar", 255.0), kLastSimpleCode);
  if (last < first || last > kLastSimpleCode) last = kLastSimpleCode;
  if (has_widths) {
    for (const auto& [code, number] : read_widths_array(array_text, first, last)) {
      widths[code] = clamp_font_float(number / 1000.0, 0.0f);
    }
  }
  widths[kDefaultWidthKey] = estimated_default;
  for (int32_t code = first; code <= last; ++code) {
    if (!widths.count(code)) widths[code] = base14_default_width(estimate_name, static_cast<uint32_t>(code));
  }
  return widths;
}

PelFormFontMaps build_form_font(PelPdfDocument& document, int32_t number) {
  const PelPdfObject font = load_font_object(document, number);
  const std::string_view dict = font.dict_text;
  const std::string subtype = name_value_of_key(dict, "/Subtype");
  const bool composite = subtype == "Type0";
  const bool type3 = is_type3_subtype(subtype);
  const PelFontObjectSource source = document_font_object_source(document);
  const std::string encoding_name = font_encoding_name(dict, source);

  PelFormFontMaps built;
  built.unicode = std::make_shared<const CodeToUnicodeMap>(
      build_font_unicode_map(dict, source, kFormUnicodeMapRules));

  PelCodeSpaceRanges ranges;
  if (composite) {
    ranges = read_font_codespace_ranges(document, dict);
    built.code_bytes = 2;
    for (const PelCodeSpaceRange& range : ranges) built.code_bytes = std::max(built.code_bytes, range.bytes);
  }
  built.ranges = std::make_shared<const PelCodeSpaceRanges>(std::move(ranges));

  const bool matrix_parsed = read_font_matrix(document, dict, built.matrix);
  built.metrics = read_vertical_metrics(document, font, type3, built.matrix, matrix_parsed);
  built.widths = std::make_shared<const CodeWidthMap>(
      read_widths(document, dict, subtype, type3, built.matrix, matrix_parsed));
  return built;
}

}  // namespace

void collect_resource_font_maps(PelPdfDocument& document, std::string_view resources_text,
                                FontUnicodeMaps& unicode_maps, FontWidthMaps& width_maps,
                                FontCodeBytes& code_bytes, FontCodespaceRanges& codespace_ranges,
                                FontMatrices& font_matrices,
                                FontVerticalMetricsMap& vertical_metrics) {
  if (resources_text.empty()) return;
  std::lock_guard<std::recursive_mutex> lock(document.object_mutex);
  const std::string fonts =
      referenced_or_inline_dict(resources_text, "/Font", document_font_object_source(document));
  if (fonts.empty()) return;
  PelFontCaches& caches = font_caches_of(document);
  for (const auto& [name, number] : font_resource_entries(document, fonts)) {
    auto entry = caches.form_font_cache.find(number);
    if (entry == caches.form_font_cache.end()) {
      entry = caches.form_font_cache.emplace(number, build_form_font(document, number)).first;
    }
    const PelFormFontMaps& font = entry->second;
    unicode_maps[name] = font.unicode;
    width_maps[name] = font.widths;
    code_bytes[name] = font.code_bytes;
    codespace_ranges[name] = font.ranges;
    font_matrices[name] = font.matrix;
    vertical_metrics[name] = font.metrics;
  }
}

}  // namespace PelExtract
