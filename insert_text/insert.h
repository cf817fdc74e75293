#pragma once
// Text insertion: text boxes laid out with the insertion font set, fonts subset and embedded, one
// new content stream per page, saved as an incremental update.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "insert_text/content_balance.h"
#include "insert_text/embedded_fonts.h"
#include "insert_text/font_matching.h"
#include "insert_text/insertion_requests.h"
#include "insert_text/rect_insertion.h"

namespace PelExtract {

struct PelPdfDocument;

// Per embedded slot, glyph id (as content shows it) to the code points its ToUnicode entry gives.
using ToUnicodeMaps = std::map<const FontSlot*, std::map<uint32_t, std::vector<uint32_t>>>;

// One page's new content, written by a page worker, and what the page's own content leaves open
// (the new content is made to start after it from the page's initial state).
struct InsertedPageContent {
  std::string text;
  ContentBalance balance;
  std::string resources;             // the page's resources with the new fonts
  std::vector<int32_t> old_streams;  // the content streams the page draws
};

// Everything a page worker reads or fills; owned by the driver, which outlives the workers.
struct TextInsertWorkerContext {
  std::atomic<uint64_t>& next_job;
  const std::vector<std::pair<int32_t, std::vector<TextInsertItem>>>& jobs;
  std::mutex& document_mutex;
  PelPdfDocument& document;
  const std::string& font_resources;
  std::mutex& results_mutex;
  const std::map<int32_t, std::vector<FontSlot*>>& primary_slots;
  const FontSetView& font_set_view;
  bool fit_spacing;
  std::map<int32_t, InsertedPageContent>& page_contents;
  std::atomic<int32_t>& pages_done;
  const InsertProgressCallback& progress;
  int32_t total_pages;
  const ToUnicodeMaps& tounicode_maps;
};

// `result` receives the document written anew with the insertion as one complete file, and
// `written_whole` (when given) true; or, for a document this module does not rewrite (a damaged
// one: offsets repaired or found by the recovery scan, pages from the fallback scan or a page
// tree whose root does not count them, a file cut before its last startxref) or whose rewrite
// does not read back as written, the document's bytes
// with an incremental update, and false. `result` stays empty when nothing could be written.
// Pages outside the page list are left out of the request. Filesystem errors of the font scan
// are thrown.
void run_text_insertion(std::vector<uint8_t>& result, PelPdfDocument* document,
                        const TextInsertRequest& request, const std::string& fonts_dir,
                        InsertProgressCallback progress, int32_t threads, bool fit_spacing,
                        bool* written_whole = nullptr);

std::vector<uint8_t> insert_text_to_pages(PelPdfDocument* document,
                                          const TextInsertRequest& request,
                                          const std::string& fonts_dir,
                                          InsertProgressCallback progress, int32_t threads,
                                          bool* written_whole = nullptr);
std::vector<uint8_t> insert_text_to_pages_fit_spacing(PelPdfDocument* document,
                                                      const TextInsertRequest& request,
                                                      const std::string& fonts_dir,
                                                      InsertProgressCallback progress,
                                                      int32_t threads,
                                                      bool* written_whole = nullptr);

}  // namespace PelExtract
