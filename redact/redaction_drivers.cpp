#include "redact/redaction_drivers.h"

#include <set>
#include <thread>

#include "pdf/document.h"
#include "redact/page_redaction.h"

namespace PelExtract {
namespace {

std::vector<uint8_t> redact_job(PelPdfDocument& document, const RedactJob& job,
                                PelObjectContents& objects,
                                PelDisplayMatrixFunction display_matrix, bool* decoded) {
  const PelPageBox box = collect_page_box(document, job.page_index);
  return redact_page_content(document, job.page_index, job.rects, &objects, display_matrix(box),
                             decoded);
}

void note_undecodable(int32_t& lowest, int32_t page_index) {
  if (lowest < 0 || page_index < lowest) lowest = page_index;
}

}  // namespace

void redact_pages_worker(RedactWorkerArgs args) {
  const size_t job_count = args.jobs->size();
  for (;;) {
    const uint64_t i = args.next_job->fetch_add(1);
    if (i >= job_count) return;
    const RedactJob& job = (*args.jobs)[i];
    try {
      PelObjectContents objects;
      bool decoded = true;
      std::vector<uint8_t> bytes =
          redact_job(*args.document, job, objects, args.display_matrix, &decoded);
      std::lock_guard<std::mutex> lock(*args.merge_mutex);
      if (!decoded) {
        note_undecodable(*args.undecodable_page, job.page_index);
        continue;
      }
      (*args.page_contents)[job.page_index] = std::move(bytes);
      for (const auto& [number, content] : objects) (*args.object_contents)[number] = content;
      (*args.job_objects)[i] = std::move(objects);
    } catch (...) {
      // Memory exhaustion, mostly; the call must not save a document with this page unredacted.
      args.failed->store(true);
    }
  }
}

size_t redact_thread_count(size_t job_count, unsigned hardware_threads) {
  const size_t threads = hardware_threads < 1 ? 4 : hardware_threads;
  return std::min(threads, job_count);
}

PelRedactedContents redact_pages_contents(const std::shared_ptr<PelPdfDocument>& document,
                                          const std::vector<RedactJob>& jobs,
                                          PelDisplayMatrixFunction display_matrix) {
  PelRedactedContents result;
  std::atomic<uint64_t> next_job{0};
  std::atomic<bool> failed{false};
  std::mutex merge_mutex;
  std::vector<PelObjectContents> job_objects(jobs.size());
  const size_t thread_count = redact_thread_count(jobs.size(), std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  auto make_args = [&] {
    RedactWorkerArgs args;
    args.document = document;
    args.next_job = &next_job;
    args.jobs = &jobs;
    args.merge_mutex = &merge_mutex;
    args.page_contents = &result.page_contents;
    args.object_contents = &result.object_contents;
    args.display_matrix = display_matrix;
    args.job_objects = &job_objects;
    args.failed = &failed;
    args.undecodable_page = &result.undecodable_page;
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
  if (result.failed || result.undecodable_page >= 0) return result;

  // Forms that more than one page filtered: each worker started from the form's stored content,
  // so each result carries only its own page's removals.
  std::map<int32_t, int> drawn_by;
  for (const PelObjectContents& objects : job_objects)
    for (const auto& entry : objects) ++drawn_by[entry.first];
  std::vector<size_t> sharing_jobs;
  for (size_t i = 0; i < jobs.size(); ++i)
    for (const auto& entry : job_objects[i])
      if (drawn_by[entry.first] > 1) {
        sharing_jobs.push_back(i);
        break;
      }
  if (sharing_jobs.size() < 2) return result;
  try {
    PelObjectContents combined;
    for (size_t i : sharing_jobs) redact_job(*document, jobs[i], combined, display_matrix, nullptr);
    for (auto& [number, content] : combined) result.object_contents[number] = std::move(content);
  } catch (...) {
    result.failed = true;
  }
  return result;
}

PelRedactedContents redact_single_page(PelPdfDocument& document, int32_t page_index,
                                       const std::vector<PelRedactRect>& rects,
                                       PelDisplayMatrixFunction display_matrix) {
  PelRedactedContents result;
  RedactJob job{page_index, rects};
  bool decoded = true;
  result.page_contents[page_index] =
      redact_job(document, job, result.object_contents, display_matrix, &decoded);
  if (!decoded) note_undecodable(result.undecodable_page, page_index);
  return result;
}

}  // namespace PelExtract
