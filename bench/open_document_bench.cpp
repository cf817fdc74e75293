// Opening a generated 2,000-page document from a file and reading its page count: time and
// resident memory, beside pdfium opening the same file and counting its pages.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <malloc.h>
#include <unistd.h>

#include "bench/bench_peers.h"
#include "pdf/document.h"
#include "pdfium_layer/fpdf_api.h"
#include "pdfium_layer/pdfium_handles.h"
#include "pdfium_layer/pdfium_startup.h"
#include "tests/engine/support/pdf_writer.h"

namespace {

std::string two_thousand_pages() {
  const int pages = 2000;
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int k = 0; k < pages; ++k) kids += std::to_string(4 + 2 * k) + " 0 R ";
  writer.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  writer.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Each page carries ~2 KB of content so that the file is far larger than its xref maps.
  std::string text;
  for (int line = 0; line < 40; ++line) text += "BT /F1 10 Tf 72 " + std::to_string(700 - 15 * line) + " Td (Line of page text) Tj ET\n";
  for (int k = 0; k < pages; ++k) {
    const int page = 4 + 2 * k;
    writer.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                         std::to_string(page + 1) + " 0 R >>");
    writer.set_stream(page + 1, "", text);
  }
  writer.root = 1;
  return writer.build();
}

// Bytes of heap in use: the engine's own allocations (maps, object cache).
size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Best time of pdfium's open and page count of the file at `path`; negative without pdfium.
double pdfium_open_seconds(const std::string& path, int reps) {
  const auto lock = PelPdfium::lock_pdfium();
  if (!PelPdfium::ensure_pdfium_started()) return -1.0;
  PelPdfium::register_pdfium_shutdown_at_exit();
  int pages = 0;
  const double best = PelBench::best_seconds(reps, [&] {
    const PelPdfium::PdfiumDocument document = PelPdfium::open_document_from_source(path, {});
    pages = document ? PelPdfium::fpdf().FPDF_GetPageCount(document.get()) : 0;
  });
  return pages > 0 ? best : -1.0;
}

}  // namespace

int main() {
  const auto path = std::filesystem::temp_directory_path() / "pellura_open_bench.pdf";
  const std::string pdf = two_thousand_pages();
  std::ofstream(path, std::ios::binary).write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  const int reps = 10;
  double best = 1e9;
  size_t heap = 0;
  uint64_t pages = 0;
  size_t xref_entries = 0;
  for (int k = 0; k < reps; ++k) {
    const size_t heap_before = heap_in_use();
    const auto start = std::chrono::steady_clock::now();
    auto doc = PelExtract::PelPdfDocument::open_from_file(path.string());
    pages = doc->page_count();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
    heap = std::max(heap, heap_in_use() - heap_before);
    xref_entries = doc->xref_offsets.size();
  }
  const double pdfium = pdfium_open_seconds(path.string(), reps);
  std::printf("open + page_count: %llu pages, %zu objects, file %.1f MB, best of %d: %.2f ms, %s\n",
              static_cast<unsigned long long>(pages), xref_entries, pdf.size() / 1e6, reps,
              best * 1e3, PelBench::ratio_to(best, pdfium, "pdfium").c_str());
  std::printf("memory: %.0f KiB of heap (the file's bytes, cross-reference maps, page list, cached "
              "page objects)\n",
              heap / 1024.0);
  std::filesystem::remove(path);
  return 0;
}
