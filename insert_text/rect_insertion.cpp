#include "insert_text/rect_insertion.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "extract/page_box.h"
#include "extract/page_extraction.h"
#include "insert_text/content_balance.h"
#include "insert_text/page_content_links.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/parallel_jobs.h"

namespace PelExtract {
namespace {

float color_component(int32_t value) {
  return static_cast<float>(std::max(0, std::min(255, value))) / 255.0f;
}

std::string rect_piece(const RectInsertItem& item, const PelMatrix& inverse) {
  auto map = [&inverse](float x, float y) {
    return std::array<float, 2>{inverse[0] * x + inverse[2] * y + inverse[4],
                                inverse[1] * x + inverse[3] * y + inverse[5]};
  };
  const auto u = map(item.rect[0], item.rect[3]);
  const auto v = map(item.rect[2], item.rect[1]);
  // Values the bindings refuse; an engine caller that passes them gets nothing drawn.
  for (float value : {u[0], u[1], v[0], v[1], std::fabs(v[0] - u[0]), std::fabs(v[1] - u[1])}) {
    if (!std::isfinite(value)) return {};
  }
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%.3f %.3f %.3f rg\n%.3f %.3f %.3f %.3f re\nf\n",
                color_component(item.color[0]), color_component(item.color[1]),
                color_component(item.color[2]), std::min(u[0], v[0]), std::min(u[1], v[1]),
                std::fabs(v[0] - u[0]), std::fabs(v[1] - u[1]));
  return buffer;
}

double seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count()) /
         1e9;
}

// Each page's content is decoded and read whole for its balance, which on a long document costs
// far more than the rectangles: the pages are read on several threads (the document's caches
// are shared under its own locks). An error on a worker reaches the caller as on one thread.
std::map<int32_t, ContentBalance> page_balances(PelPdfDocument& document,
                                                const std::vector<int32_t>& pages) {
  std::vector<ContentBalance> found(pages.size());
  std::atomic<size_t> next{0};
  std::exception_ptr error;
  std::mutex error_mutex;
  auto work = [&] {
    try {
      for (size_t i = next.fetch_add(1); i < pages.size(); i = next.fetch_add(1)) {
        found[i] = page_content_balance(document, pages[i]);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(error_mutex);
      if (!error) error = std::current_exception();
      next.store(pages.size());
    }
  };
  const size_t wanted =
      std::min<size_t>(usable_cpus_or(static_cast<size_t>(kInsertDefaultWorkers)), pages.size());
  std::vector<std::thread> threads;
  for (size_t t = 1; t < wanted; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the platform refused another thread; the others take every page
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (error) std::rethrow_exception(error);
  std::map<int32_t, ContentBalance> balances;
  for (size_t i = 0; i < pages.size(); ++i) balances[pages[i]] = found[i];
  return balances;
}

}  // namespace

std::vector<uint8_t> insert_rects_to_pages(PelPdfDocument& document,
                                           const RectInsertRequest& items_by_page,
                                           InsertProgressCallback progress) {
  const auto t0 = std::chrono::steady_clock::now();
  const auto page_count = static_cast<int64_t>(document.page_count());
  std::map<int32_t, std::string> page_texts;
  std::vector<int32_t> pages;
  for (const auto& [page, items] : items_by_page) {
    if (!items.empty() && page >= 0 && page < page_count) pages.push_back(page);
  }
  std::map<int32_t, ContentBalance> balances = page_balances(document, pages);
  int64_t saves = 1;
  for (int32_t page : pages) {
    const PelMatrix inverse = invert_matrix(box_display_matrix(collect_page_box(document, page)));
    std::string text;
    for (const RectInsertItem& item : items_by_page.at(page)) text += rect_piece(item, inverse);
    page_texts[page] = std::move(text);
    saves = std::max(saves, saves_needed_before(balances[page]));
    if (progress) progress(page, static_cast<int32_t>(items_by_page.size()));
  }
  const auto t1 = std::chrono::steady_clock::now();

  std::map<int32_t, std::string> new_objects;
  std::map<int32_t, std::string> replaced_objects;
  // The rectangles start from the page's initial state, whatever its content left open: that
  // is closed before the restore that follows it.
  std::map<int32_t, std::vector<int32_t>> old_streams;
  std::map<int32_t, std::string> closings;
  for (const auto& [page, text] : page_texts) {
    old_streams[page] = page_content_stream_numbers(document, page);
    if (old_streams[page].empty()) continue;
    std::string closing = close_left_open(balances[page], saves);
    if (!closing.empty()) closings[page] = std::move(closing);
  }
  // The save and restore streams, one content stream per page, the closing streams, then the
  // page tree that a document whose pages come from the fallback scan gets.
  const int32_t first = take_new_object_numbers(
      document, 2 + static_cast<int64_t>(page_texts.size() + closings.size()) +
                    fallback_tree_object_count(document));
  const PelFallbackPageTree tree = plan_fallback_page_tree(
      document, first + 2 + static_cast<int32_t>(page_texts.size() + closings.size()));
  new_objects[first] = save_stream_object(first, saves);
  new_objects[first + 1] = bracket_stream_object(first + 1, 'Q');
  int32_t content = first + 2;
  int32_t close = content + static_cast<int32_t>(page_texts.size());
  for (const auto& [page, text] : page_texts) {
    const PelPdfObject page_object = writable_page_object(document, tree, page);
    if (page_object.dict_text.empty()) continue;  // nowhere to put the new /Contents
    ContentStreamNumbers numbers{first, first + 1, 0, content++};
    if (const auto closing = closings.find(page); closing != closings.end()) {
      numbers.close = close++;
      new_objects[numbers.close] = plain_stream_object(numbers.close, closing->second);
    }
    new_objects[numbers.content] = plain_stream_object(numbers.content, text);
    replaced_objects[page_object.number] = object_text(
        page_object,
        written_page_dict(page_object.dict_text, linked_contents_value(old_streams[page], numbers),
                          {}));
  }
  const auto t2 = std::chrono::steady_clock::now();
  std::vector<uint8_t> result;
  add_content_with_true_lengths(document, old_streams, replaced_objects);
  if (add_fallback_pages(document, tree, replaced_objects)) {
    result = document.save_objects_incremental_to_bytes(replaced_objects, new_objects);
  }
  const auto t3 = std::chrono::steady_clock::now();
  std::cout << "Rect Insert Profiling:\n"
            << "  Streams Gen : " << seconds(t0, t1) << "s\n"
            << "  Dict Update : " << seconds(t1, t2) << "s\n"
            << "  Save Increm : " << seconds(t2, t3) << "s\n";
  return result;
}

}  // namespace PelExtract
