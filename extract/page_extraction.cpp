#include "extract/page_extraction.h"

#include <stdexcept>

#include "pdf/document.h"

namespace PelExtract {

PelTextPage extract_text_page(PelPdfDocument& document, int32_t page_index,
                              const PelPageExtractionOptions&) {
  if (page_index < 0 || static_cast<uint64_t>(page_index) >= document.page_count()) {
    throw std::runtime_error("page_index out of range");
  }
  return {};
}

std::vector<uint8_t> collect_page_content(PelPdfDocument&, int32_t) { return {}; }

std::vector<int32_t> parse_contents_reference_array(std::string_view) { return {}; }

}  // namespace PelExtract
