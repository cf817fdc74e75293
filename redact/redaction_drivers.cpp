#include "redact/redaction_drivers.h"

#include <new>
#include <thread>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/parallel_jobs.h"

namespace PelExtract {
namespace {

PelRedactedPage redact_job(PelPdfDocument& document, const RedactJob& job,
                           PelDisplayMatrixFunction display_matrix) {
  const PelPageBox box = collect_page_box(document, job.page_index);
  return redact_page_content(document, job.page_index, job.rects, display_matrix(box));
}

void note_lowest(int32_t& lowest, int32_t page_index) {
  if (lowest < 0 || page_index < lowest) lowest = page_index;
}

// Files the page under the result, or notes why it cannot be saved.
void merge_page(PelRedactedContents& result, int32_t page_index, PelRedactedPage page) {
  switch (page.status) {
    case PelRedactStatus::undecodable:
      note_lowest(result.undecodable_page, page_index);
      break;
    case PelRedactStatus::limit_reached:
      note_lowest(result.limit_page, page_index);
      break;
    case PelRedactStatus::done:
      result.pages[page_index] = std::move(page);
      break;
  }
}

// Compresses what the save will write of the page, on the worker that redacted it: the deflate
// of every page is most of the save of a long document.
void pack_for_saving(PelRedactedPage& page) {
  if (page.status != PelRedactStatus::done) return;
  page.packed = pack_stream_data(page.content);
  for (PelFormCopy& copy : page.forms) copy.packed = pack_stream_data(copy.content);
}

}  // namespace

void redact_pages_worker(RedactWorkerArgs args) {
  const size_t job_count = args.jobs->size();
  // Once a job failed nothing will be saved: the jobs left are not worth their memory.
  while (!args.failed->load()) {
    const uint64_t i = args.next_job->fetch_add(1);
    if (i >= job_count) return;
    const RedactJob& job = (*args.jobs)[i];
    try {
      PelRedactedPage page = redact_job(*args.document, job, args.display_matrix);
      pack_for_saving(page);
      std::lock_guard<std::mutex> lock(*args.merge_mutex);
      merge_page(*args.result, job.page_index, std::move(page));
    } catch (const std::bad_alloc&) {
      args.out_of_memory->store(true);
      args.failed->store(true);
    } catch (...) {
      // The call must not save a document with this page unredacted.
      args.failed->store(true);
    }
  }
}

size_t redact_thread_count(size_t job_count, unsigned hardware_threads) {
  const size_t threads = hardware_threads < 1 ? kRedactDefaultWorkers : hardware_threads;
  return std::min(threads, job_count);
}

PelRedactedContents redact_pages_contents(const std::shared_ptr<PelPdfDocument>& document,
                                          const std::vector<RedactJob>& jobs,
                                          PelDisplayMatrixFunction display_matrix) {
  PelRedactedContents result;
  std::atomic<uint64_t> next_job{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> out_of_memory{false};
  std::mutex merge_mutex;
  const size_t thread_count = redact_thread_count(jobs.size(), static_cast<unsigned>(usable_cpus()));
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  auto make_args = [&] {
    RedactWorkerArgs args;
    args.document = document;
    args.next_job = &next_job;
    args.jobs = &jobs;
    args.merge_mutex = &merge_mutex;
    args.result = &result;
    args.display_matrix = display_matrix;
    args.failed = &failed;
    args.out_of_memory = &out_of_memory;
    return args;
  };
  for (size_t t = 0; t < thread_count; ++t) {
    try {
      threads.emplace_back(redact_pages_worker, make_args());
    } catch (const std::exception&) {
      break;  // the platform refused another thread; those started take every job
    }
  }
  for (std::thread& thread : threads) thread.join();
  // Not even one thread could be started: the calling thread does the work.
  if (threads.empty() && !jobs.empty()) redact_pages_worker(make_args());
  result.failed = failed.load();
  result.out_of_memory = out_of_memory.load();
  return result;
}

PelRedactedContents redact_single_page(PelPdfDocument& document, int32_t page_index,
                                       const std::vector<PelRedactRect>& rects,
                                       PelDisplayMatrixFunction display_matrix) {
  PelRedactedContents result;
  merge_page(result, page_index, redact_job(document, {page_index, rects}, display_matrix));
  return result;
}

}  // namespace PelExtract
