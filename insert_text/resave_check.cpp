#include "insert_text/resave_check.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "extract/page_extraction.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/limits.h"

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

// Runs `work` on up to `count` threads (the hardware's) and waits for them; an error on one of
// them (memory exhaustion) reaches the caller once all have ended.
void run_on_threads(size_t count, const std::function<void()>& work) {
  const size_t hardware = std::max<size_t>(std::thread::hardware_concurrency(), 1);
  const size_t threads = std::min(count, hardware);
  std::exception_ptr error;
  std::mutex error_mutex;
  auto guarded = [&] {
    try {
      work();
    } catch (...) {
      std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(guarded);
    } catch (const std::system_error&) {
      break;  // the threads already started, and this one, do all the work
    }
  }
  guarded();
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace

bool resave_keeps_written_pages(std::vector<uint8_t>& updated, std::vector<uint8_t>& resaved,
                                const std::vector<int32_t>& written_pages) {
  // Each document reads its file in place and hands it back when the check is done. The two are
  // opened, and the pages compared, on several threads: the check runs on every insertion.
  std::shared_ptr<PelPdfDocument> before;
  std::shared_ptr<PelPdfDocument> after;
  std::vector<std::function<void()>> openings = {
      [&] { before = PelPdfDocument::open_from_bytes(std::move(updated)); },
      [&] { after = PelPdfDocument::open_from_bytes(std::move(resaved)); }};
  std::atomic<size_t> next_opening{0};
  run_on_threads(openings.size(), [&] {
    for (size_t i = next_opening.fetch_add(1); i < openings.size(); i = next_opening.fetch_add(1)) {
      openings[i]();
    }
  });
  std::atomic<bool> kept{after->page_objects.size() == before->page_objects.size()};
  std::atomic<size_t> next_page{0};
  const size_t page_workers = written_pages.size() / kResaveCheckPagesPerThread + 1;
  run_on_threads(page_workers, [&] {
    for (size_t i = next_page.fetch_add(1); i < written_pages.size() && kept;
         i = next_page.fetch_add(1)) {
      const int32_t page = written_pages[i];
      if (page < 0 || static_cast<size_t>(page) >= before->page_objects.size()) continue;
      if (!same_page_content(*before, *after, page)) kept = false;
    }
  });
  updated = std::move(before->buffer);
  resaved = std::move(after->buffer);
  return kept;
}

}  // namespace PelExtract
