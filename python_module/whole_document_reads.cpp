#include "python_module/whole_document_reads.h"

#include <algorithm>
#include <atomic>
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

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Runs `page_text(i)` for every page on the worker pool; each worker also checks its texts for
// bytes above 127, so the calling thread need not scan them again.
template <class PageText>
PelPageTexts all_page_texts(const PelExtract::PelPdfDocument& doc, PageText&& page_text) {
  const std::int32_t count = page_count_of(doc);
  PelPageTexts texts;
  texts.pages.resize(static_cast<std::size_t>(count));
  std::atomic<bool> ascii{true};
  run_page_workers(count, [&](std::int32_t i) {
    std::string& text = texts.pages[static_cast<std::size_t>(i)];
    text = page_text(i);
    if (!is_ascii(text)) ascii.store(false, std::memory_order_relaxed);
  });
  texts.ascii = ascii.load();
  return texts;
}

}  // namespace

PelPageTexts document_all_page_texts(const std::shared_ptr<PelExtract::PelPdfDocument>& doc) {
  // The workers share this reference; the caller's own keeps the document alive for the call.
  const std::shared_ptr<PelExtract::PelPdfDocument> held = doc;
  PelPageTexts texts = all_page_texts(*held, [&](std::int32_t i) { return page_text_plain(*held, i, false); });
  texts.separator = "\f";
  return texts;
}

PelPageTexts document_all_page_jsons(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                     bool include_chars, bool sort) {
  const std::shared_ptr<PelExtract::PelPdfDocument> held = doc;
  PelExtract::PelPageExtractionOptions options;
  options.make_pictures = true;
  PelPageTexts texts = all_page_texts(*held, [&](std::int32_t i) {
    const PelExtract::PelTextPage page = PelExtract::extract_text_page(*held, i, options);
    return page_json_text(page, i, include_chars, sort);
  });
  texts.open = "[";
  texts.separator = ",";
  texts.close = "]";
  return texts;
}

std::string joined_page_texts(PelPageTexts& texts) {
  std::size_t total = texts.open.size() + texts.close.size();
  for (const std::string& page : texts.pages) total += page.size() + texts.separator.size();
  std::string out;
  out.reserve(total);
  out.append(texts.open);
  for (std::size_t i = 0; i < texts.pages.size(); ++i) {
    if (i > 0) out.append(texts.separator);
    out.append(texts.pages[i]);
    std::string().swap(texts.pages[i]);
  }
  out.append(texts.close);
  return out;
}

std::string document_get_all_text(const std::shared_ptr<PelExtract::PelPdfDocument>& doc) {
  PelPageTexts texts = document_all_page_texts(doc);
  return joined_page_texts(texts);
}

std::string document_get_all_dicts_json(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                        bool include_chars, bool sort) {
  PelPageTexts texts = document_all_page_jsons(doc, include_chars, sort);
  return joined_page_texts(texts);
}

}  // namespace PelPython
