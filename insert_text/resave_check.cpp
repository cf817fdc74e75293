#include "insert_text/resave_check.h"

#include <memory>

#include "extract/page_extraction.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"

namespace PelExtract {
namespace {

// The other library copies a filtered stream's bytes as they are and compresses an unfiltered
// one: equal bytes settle it, other bytes are compared decoded.
bool same_stream_content(PelPdfDocument& before, const PelPdfObject& written,
                         PelPdfDocument& after, const PelPdfObject& resaved) {
  if (written.stream == resaved.stream) return true;
  if (written.stream.empty() || resaved.stream.empty()) return false;
  const std::vector<uint8_t> expected = decode_stream(written.stream, written.dict_text, &before);
  const std::vector<uint8_t> found = decode_stream(resaved.stream, resaved.dict_text, &after);
  return (expected.empty() ? written.stream : expected) == (found.empty() ? resaved.stream : found);
}

bool same_page_content(PelPdfDocument& before, PelPdfDocument& after, int32_t page) {
  const std::vector<int32_t> written = page_content_stream_numbers(before, page);
  const std::vector<int32_t> resaved = page_content_stream_numbers(after, page);
  if (written.empty() || written.size() != resaved.size()) return false;
  for (size_t i = 0; i < written.size(); ++i) {
    if (!same_stream_content(before, before.load_object(written[i]), after,
                             after.load_object(resaved[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool resave_keeps_written_pages(std::vector<uint8_t>& updated, std::vector<uint8_t>& resaved,
                                const std::vector<int32_t>& written_pages) {
  // Each document reads its file in place and hands it back when the check is done.
  const auto before = PelPdfDocument::open_from_bytes(std::move(updated));
  const auto after = PelPdfDocument::open_from_bytes(std::move(resaved));
  bool kept = after->page_objects.size() == before->page_objects.size();
  for (int32_t page : written_pages) {
    if (!kept) break;
    if (page < 0 || static_cast<size_t>(page) >= before->page_objects.size()) continue;
    kept = same_page_content(*before, *after, page);
  }
  updated = std::move(before->buffer);
  resaved = std::move(after->buffer);
  return kept;
}

}  // namespace PelExtract
