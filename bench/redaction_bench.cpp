// Redaction of one rectangle on every page of a generated 1,000-page document: the worker pool
// against one thread, and the whole-document rewrite that saves the result, alone. The rewrite
// is also timed on a 2,000-page document, so a step that grows faster than the file shows. The peers
// in the same run: the pool against one thread, one thread against pdftotext reading the whole file,
// the rewrites against qpdf rewriting the same file (both with their process start).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "pdf/document.h"
#include "pdf/document_rewrite.h"
#include "redact/redaction_drivers.h"
#include "redact/redaction_save.h"
#include "tests/engine/support/pdf_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace PelExtract;

constexpr int kPages = 1000;
constexpr int kLinesPerPage = 50;
constexpr int kRuns = 3;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pages of kLinesPerPage lines (Tj and kerned TJ), Flate-compressed, one shared font.
std::string generated_document(int pages) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string kids;
  for (int page = 0; page < pages; ++page) {
    const int number = w.next_number();
    std::string content = "BT /F1 10 Tf 12 TL 56 790 Td\n";
    for (int line = 0; line < kLinesPerPage; ++line) {
      content += line % 2 == 0
                     ? "(Page " + std::to_string(page + 1) + " line " + std::to_string(line + 1) +
                           ": the quick brown fox jumps over the lazy dog near the river.) Tj T*\n"
                     : "[(Pack my box with) -250 (five dozen liquor jugs, ) 120 (then go.)] TJ T*\n";
    }
    content += "ET\n";
    w.set(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << "
                  "/F1 3 0 R >> >> /Contents " + std::to_string(number + 1) + " 0 R >>");
    w.set_stream(number + 1, "", content, true);
    kids += std::to_string(number) + " 0 R ";
  }
  w.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  w.root = 1;
  return w.build();
}

// Letter-size pages without rotation: user space to display space.
PelMatrix display_matrix(const PelPageBox&) { return {1, 0, 0, -1, 0, 792}; }

std::vector<RedactJob> one_rectangle_per_page(int pages) {
  std::vector<RedactJob> jobs;
  for (int page = 0; page < pages; ++page) jobs.push_back({page, {{56, 0, 300, 40}}});
  return jobs;
}

std::shared_ptr<PelPdfDocument> open(const std::string& pdf) {
  return PelPdfDocument::open_from_bytes(std::vector<uint8_t>(pdf.begin(), pdf.end()));
}

void report(const char* what, double best, int pages, const std::string& ratio) {
  std::printf("%-44s %8.1f ms  %7.3f ms/page  %s\n", what, best * 1000.0, best * 1000.0 / pages,
              ratio.c_str());
}

// The document written to a file of its own, for the programs measured beside the engine.
struct TemporaryPdf {
  explicit TemporaryPdf(const std::string& pdf, const char* name)
      : path(std::filesystem::temp_directory_path() /
             (std::string(name) + "_" + std::to_string(getpid()) + ".pdf")) {
    std::ofstream(path, std::ios::binary) << pdf;
  }
  ~TemporaryPdf() { std::filesystem::remove(path); }
  std::filesystem::path path;
};

double qpdf_rewrite_seconds(const TemporaryPdf& file) {
  const std::string out = file.path.string() + ".qpdf";
  const double seconds = PelBench::run_program({"qpdf", file.path.string(), out}, kRuns).seconds;
  std::filesystem::remove(out);
  return seconds;
}

}  // namespace

int main() {
  const std::string pdf = generated_document(kPages);
  const std::vector<RedactJob> jobs = one_rectangle_per_page(kPages);
  std::printf("document: %d pages, %zu bytes\n", kPages, pdf.size());

  double pool = 1e9;
  double single = 1e9;
  double rewrite = 1e9;
  size_t written = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto doc = open(pdf);  // fresh caches for each run
    auto start = Clock::now();
    const PelRedactedContents contents = redact_pages_contents(doc, jobs, display_matrix);
    pool = std::min(pool, seconds_since(start));

    start = Clock::now();
    written = save_redacted_pages(*doc, contents.pages).size();
    rewrite = std::min(rewrite, seconds_since(start));

    auto other = open(pdf);
    start = Clock::now();
    for (const RedactJob& job : jobs) redact_single_page(*other, job.page_index, job.rects, display_matrix);
    single = std::min(single, seconds_since(start));
  }
  const TemporaryPdf file(pdf, "pellura_redaction_bench");
  const double pdftotext =
      PelBench::run_program({"pdftotext", "-q", file.path.string(), "/dev/null"}, kRuns).seconds;
  const double qpdf = qpdf_rewrite_seconds(file);
  report("redaction, worker pool", pool, kPages, PelBench::ratio_to(pool, single, "one thread"));
  report("redaction, one thread", single, kPages, PelBench::ratio_to(single, pdftotext, "pdftotext"));
  report("save: new content streams and rewrite", rewrite, kPages,
         PelBench::ratio_to(rewrite, qpdf, "qpdf"));
  std::printf("output: %zu bytes (%.2f x the input)\n", written,
              static_cast<double>(written) / static_cast<double>(pdf.size()));

  // The rewrite alone, no edits, at two sizes: its cost should grow with the file, not faster.
  for (const int pages : {kPages, 2 * kPages}) {
    const std::string source = pages == kPages ? pdf : generated_document(pages);
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      auto doc = open(source);
      const auto start = Clock::now();
      const std::vector<uint8_t> out = rewrite_document(*doc, {});
      best = std::min(best, seconds_since(start));
      if (out.empty()) std::printf("rewrite failed\n");
    }
    const std::string label = "rewrite alone, " + std::to_string(pages) + " pages";
    const double peer = qpdf_rewrite_seconds(TemporaryPdf(source, "pellura_rewrite_bench"));
    report(label.c_str(), best, pages, PelBench::ratio_to(best, peer, "qpdf"));
  }
  return 0;
}
