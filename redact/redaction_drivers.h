#pragma once
// The engine side of the redaction methods: a pool of workers that redacts the pages of one call
// and gathers their results, and the one-page variant.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "extract/page_box.h"
#include "redact/page_redaction.h"

namespace PelExtract {

struct PelPdfDocument;

struct RedactJob {
  int32_t page_index = 0;
  std::vector<PelRedactRect> rects;  // display space
};

using PelRedactedPages = std::map<int32_t, PelRedactedPage>;
// The page display matrix of a page box; handed in by the caller, which owns it.
using PelDisplayMatrixFunction = PelMatrix (*)(const PelPageBox&);

struct PelRedactedContents {
  PelRedactedPages pages;
  bool failed = false;  // a page could not be redacted; nothing should be saved
  bool out_of_memory = false;  // why it could not, when memory ran out
  // The lowest page whose content (or a form's) could not be decoded, -1 when every page could;
  // nothing should be saved then either.
  int32_t undecodable_page = -1;
  // The lowest page that a reading limit stopped, -1 when none; nothing should be saved then.
  int32_t limit_page = -1;
};

struct RedactWorkerArgs {
  std::shared_ptr<PelPdfDocument> document;
  std::atomic<uint64_t>* next_job = nullptr;
  const std::vector<RedactJob>* jobs = nullptr;
  std::mutex* merge_mutex = nullptr;
  PelRedactedContents* result = nullptr;  // written under merge_mutex
  PelDisplayMatrixFunction display_matrix = nullptr;
  // Set when a worker could not finish a job; the second too when memory ran out.
  std::atomic<bool>* failed = nullptr;
  std::atomic<bool>* out_of_memory = nullptr;
};

void redact_pages_worker(RedactWorkerArgs args);

// Hardware threads (4 when none is reported), at most one per job.
size_t redact_thread_count(size_t job_count, unsigned hardware_threads);

// Redacts every job's page on worker threads. Each page's filtered form drawings are copies of
// its own, so pages never see each other's removals.
PelRedactedContents redact_pages_contents(const std::shared_ptr<PelPdfDocument>& document,
                                          const std::vector<RedactJob>& jobs,
                                          PelDisplayMatrixFunction display_matrix);

// One page on the calling thread.
PelRedactedContents redact_single_page(PelPdfDocument& document, int32_t page_index,
                                       const std::vector<PelRedactRect>& rects,
                                       PelDisplayMatrixFunction display_matrix);

}  // namespace PelExtract
