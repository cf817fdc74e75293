#include "redact/page_redaction.h"

#include "extract/form_xobject.h"
#include "extract/page_extraction.h"
#include "pdf/document.h"
#include "pdf_fonts/page_font_collection.h"
#include "pdf_fonts/page_font_vertical_metrics.h"
#include "pdf_fonts/page_font_widths.h"

namespace PelExtract {

std::vector<uint8_t> redact_page_content(PelPdfDocument& document, int32_t page_index,
                                         const std::vector<PelRedactRect>& rects,
                                         PelObjectContents* object_contents,
                                         const PelMatrix& display_matrix, bool* decoded) {
  if (decoded != nullptr) *decoded = true;
  const PelMatrix& m = display_matrix;
  const float det = m[0] * m[3] - m[1] * m[2];
  const PelMatrix inverse = {m[3] / det,
                             -m[1] / det,
                             -m[2] / det,
                             m[0] / det,
                             (m[2] * m[5] - m[3] * m[4]) / det,
                             (m[1] * m[4] - m[0] * m[5]) / det};
  std::vector<PelRedactRect> user_rects;
  user_rects.reserve(rects.size());
  for (const PelRedactRect& rect : rects) user_rects.push_back(matrix_rect_bbox(rect, inverse));

  bool complete = true;
  const std::vector<uint8_t> content = collect_page_content(document, page_index, &complete);
  if (!complete) {
    if (decoded != nullptr) *decoded = false;
    return {};
  }
  if (content.empty()) return {};
  const FontWidthMaps widths = collect_page_font_widths(document, page_index);
  const FontCodeBytes code_bytes = collect_page_font_code_bytes(document, page_index);
  const FontCodespaceRanges ranges = collect_page_font_codespace_ranges(document, page_index);
  const FontVerticalMetricsMap vertical = collect_page_font_vertical_metrics(document, page_index);
  const std::shared_ptr<const FormXObjectMap> forms = collect_page_form_xobjects(document, page_index);
  const std::string filtered =
      filter_content_stream(content, {1, 0, 0, 1, 0, 0}, user_rects, widths, code_bytes, ranges,
                            vertical, forms, object_contents, 0);
  if (decoded != nullptr && object_contents != nullptr) {
    for (const auto& entry : *object_contents) {
      if (!stream_decodes(document, document.load_object(entry.first))) {
        *decoded = false;
        return {};
      }
    }
  }
  return std::vector<uint8_t>(filtered.begin(), filtered.end());
}

}  // namespace PelExtract
