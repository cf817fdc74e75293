#pragma once
// The engine side of the redaction methods: a pool of workers that redacts the pages of one call
// and merges their page and form contents, and the one-page variant.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "extract/page_box.h"
#include "redact/redaction_filter.h"

namespace PelExtract {

struct PelPdfDocument;

struct RedactJob {
  int32_t page_index = 0;
  std::vector<PelRedactRect> rects;  // display space
};

using PelPageContents = std::map<int32_t, std::vector<uint8_t>>;
// The page display matrix of a page box; handed in by the caller, which owns it.
using PelDisplayMatrixFunction = PelMatrix (*)(const PelPageBox&);

struct RedactWorkerArgs {
  std::shared_ptr<PelPdfDocument> document;
  std::atomic<uint64_t>* next_job = nullptr;
  const std::vector<RedactJob>* jobs = nullptr;
  std::mutex* merge_mutex = nullptr;
  PelPageContents* page_contents = nullptr;
  PelObjectContents* object_contents = nullptr;
  PelDisplayMatrixFunction display_matrix = nullptr;
  // One slot per job: the forms that job filtered, so forms shared by pages can be found.
  std::vector<PelObjectContents>* job_objects = nullptr;
  // Set when a worker could not finish a job (memory exhaustion).
  std::atomic<bool>* failed = nullptr;
  // Lowest page whose content could not be decoded, -1 while none; written under merge_mutex.
  int32_t* undecodable_page = nullptr;
};

void redact_pages_worker(RedactWorkerArgs args);

// Hardware threads (4 when none is reported), at most one per job.
size_t redact_thread_count(size_t job_count, unsigned hardware_threads);

struct PelRedactedContents {
  PelPageContents page_contents;
  PelObjectContents object_contents;
  bool failed = false;  // a page could not be redacted; nothing should be saved
  // The lowest page whose content (or a form's) could not be decoded, -1 when every page could;
  // nothing should be saved then either.
  int32_t undecodable_page = -1;
};

// Redacts every job's page on worker threads. A form drawn by several pages is filtered again for
// those pages in page order, so its stored content carries the removals of all of them.
PelRedactedContents redact_pages_contents(const std::shared_ptr<PelPdfDocument>& document,
                                          const std::vector<RedactJob>& jobs,
                                          PelDisplayMatrixFunction display_matrix);

// One page on the calling thread.
PelRedactedContents redact_single_page(PelPdfDocument& document, int32_t page_index,
                                       const std::vector<PelRedactRect>& rects,
                                       PelDisplayMatrixFunction display_matrix);

}  // namespace PelExtract
