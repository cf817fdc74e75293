#include "python_module/whole_document_reads.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "extract/page_extraction.h"
#include "pdf/document.h"
#include "python_module/page_json.h"
#include "python_module/plain_text.h"
#include "python_module/worker_pool.h"

namespace PelPython {

namespace {

std::int32_t page_count_of(const PelExtract::PelPdfDocument& doc) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(doc.page_count(), std::numeric_limits<std::int32_t>::max()));
}

std::string join_results(std::vector<std::string>& results, std::string_view open,
                         std::string_view separator, std::string_view close) {
  std::size_t total = open.size() + close.size();
  for (const std::string& r : results) total += r.size() + separator.size();
  std::string out;
  out.reserve(total);
  out.append(open);
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(results[i]);
    std::string().swap(results[i]);
  }
  out.append(close);
  return out;
}

}  // namespace

std::string document_get_all_text(const std::shared_ptr<PelExtract::PelPdfDocument>& doc) {
  // The workers share this reference; the caller's own keeps the document alive for the call.
  const std::shared_ptr<PelExtract::PelPdfDocument> held = doc;
  const std::int32_t count = page_count_of(*held);
  std::vector<std::string> results(static_cast<std::size_t>(count));
  run_page_workers(count, [&](std::int32_t i) {
    results[static_cast<std::size_t>(i)] = page_text_plain(*held, i, false);
  });
  return join_results(results, "", "\f", "");
}

std::string document_get_all_dicts_json(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                        bool include_chars, bool sort) {
  const std::shared_ptr<PelExtract::PelPdfDocument> held = doc;
  const std::int32_t count = page_count_of(*held);
  std::vector<std::string> results(static_cast<std::size_t>(count));
  PelExtract::PelPageExtractionOptions options;
  options.make_pictures = true;
  run_page_workers(count, [&](std::int32_t i) {
    const PelExtract::PelTextPage page = PelExtract::extract_text_page(*held, i, options);
    results[static_cast<std::size_t>(i)] = dump_compact_json(page_to_json(page, i, include_chars, sort));
  });
  return join_results(results, "[", ",", "]");
}

}  // namespace PelPython
