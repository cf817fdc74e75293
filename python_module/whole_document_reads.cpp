#include "python_module/whole_document_reads.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

#include "extract/page_extraction.h"
#include "pdf/document.h"
#include "python_module/page_json.h"
#include "python_module/plain_text.h"
#include "python_module/utf8_text.h"
#include "python_module/worker_pool.h"

namespace PelPython {

namespace {

// Each worker appends its pages to buffers reserved whole at once (a new one once this much is
// written), so that page texts are not copied again and again as one buffer grows; the reserved
// room no page reaches is never touched and takes no memory. Buffers this large are mapped by the
// allocator on their own, so that each one's memory goes back to the system as soon as its pages
// are copied out; small, so that little is held twice while the result is filled.
constexpr std::size_t kPageTextChunkBytes = std::size_t{4} << 20;
constexpr std::size_t kPageTextChunkSlack = std::size_t{1} << 20;

std::int32_t page_count_of(const PelExtract::PelPdfDocument& doc) {
  return static_cast<std::int32_t>(
      std::min<std::uint64_t>(doc.page_count(), std::numeric_limits<std::int32_t>::max()));
}

// Runs `append_page(out, i)` for every page on the worker pool, each worker appending to its own
// buffer; each worker also counts the code points of its texts, so the calling thread need not
// scan them again.
template <class AppendPage>
PelPageTexts all_page_texts(const PelExtract::PelPdfDocument& doc, AppendPage&& append_page) {
  struct Slice {
    std::size_t buffer = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  static std::atomic<std::uint64_t> calls{0};
  const std::uint64_t call = ++calls;
  const std::int32_t count = page_count_of(doc);
  PelPageTexts texts;
  std::vector<Slice> slices(static_cast<std::size_t>(count));
  std::mutex buffers_mutex;
  std::atomic<bool> utf8{true};
  std::atomic<std::uint32_t> largest{0};
  texts.code_points.assign(slices.size(), 0);
  run_page_workers(count, [&](std::int32_t i) {
    thread_local std::uint64_t buffer_call = 0;
    thread_local std::string* buffer = nullptr;
    thread_local std::size_t buffer_index = 0;
    if (buffer_call != call || buffer->size() >= kPageTextChunkBytes) {
      std::lock_guard lock(buffers_mutex);
      buffer_index = texts.buffers.size();
      buffer = &texts.buffers.emplace_back().text;
      buffer->reserve(kPageTextChunkBytes + kPageTextChunkSlack);
      buffer_call = call;
    }
    const std::size_t offset = buffer->size();
    append_page(*buffer, i);
    const std::string_view text = std::string_view(*buffer).substr(offset);
    slices[static_cast<std::size_t>(i)] = {buffer_index, offset, text.size()};
    std::uint32_t page_largest = 0;
    if (!utf8_code_point_counts(text, texts.code_points[static_cast<std::size_t>(i)], page_largest)) {
      utf8.store(false, std::memory_order_relaxed);
    }
    for (std::uint32_t seen = largest.load(); page_largest > seen && !largest.compare_exchange_weak(seen, page_largest);) {
    }
  });
  texts.pages.reserve(slices.size());
  texts.buffer_of_page.reserve(slices.size());
  for (const Slice& slice : slices) {
    const std::string& buffer = texts.buffers[slice.buffer].text;
    texts.pages.push_back(std::string_view(buffer).substr(slice.offset, slice.length));
    texts.buffer_of_page.push_back(slice.buffer);
  }
  texts.utf8 = utf8.load();
  texts.largest = largest.load();
  return texts;
}

}  // namespace

PelPageTexts document_all_page_texts(const std::shared_ptr<PelExtract::PelPdfDocument>& doc) {
  // The workers share this reference; the caller's own keeps the document alive for the call.
  const std::shared_ptr<PelExtract::PelPdfDocument> held = doc;
  PelPageTexts texts = all_page_texts(*held, [&](std::string& out, std::int32_t i) {
    out += page_text_plain(*held, i, false);
  });
  texts.separator = "\f";
  return texts;
}

PelPageTexts document_all_page_jsons(const std::shared_ptr<PelExtract::PelPdfDocument>& doc,
                                     bool include_chars, bool sort) {
  const std::shared_ptr<PelExtract::PelPdfDocument> held = doc;
  PelExtract::PelPageExtractionOptions options;
  options.make_pictures = true;
  PelPageTexts texts = all_page_texts(*held, [&](std::string& out, std::int32_t i) {
    const PelExtract::PelTextPage page = PelExtract::extract_text_page(*held, i, options);
    append_page_json_text(out, page, i, include_chars, sort);
  });
  texts.open = "[";
  texts.separator = ",";
  texts.close = "]";
  return texts;
}

std::string joined_page_texts(PelPageTexts& texts) {
  std::size_t total = texts.open.size() + texts.close.size();
  for (const std::string_view page : texts.pages) total += page.size() + texts.separator.size();
  std::string out;
  out.reserve(total);
  out.append(texts.open);
  for (std::size_t i = 0; i < texts.pages.size(); ++i) {
    if (i > 0) out.append(texts.separator);
    out.append(texts.pages[i]);
  }
  out.append(texts.close);
  texts.pages.clear();
  texts.buffers.clear();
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
