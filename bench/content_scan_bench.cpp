// Content scanning alone, on one page whose content stream is several megabytes of what real pages
// hold (kerned text arrays, strings with escapes, paths, marked content with property lists,
// inline images): the q/Q balance rectangle insertion reads, and extraction's interpreter. Each
// is timed best of kRounds, in MB of content per second, so a change of the content lexer shows
// in the figure of every reader that uses it. The peer is poppler's pdftotext reading the same
// one-page file (best of kRounds, its process start and the file's opening included, which the
// engine's figures leave out).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "extract/page_extraction.h"
#include "insert_text/content_balance.h"
#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

namespace {

using namespace PelExtract;

constexpr int kBlocks = 12000;
constexpr int kRounds = 7;

// One block: a marked text line shown with Tj and TJ, a stroked and a filled path, and every 50th
// block a small inline image.
std::string block(int index) {
  std::string text = "/Span << /MCID " + std::to_string(index) +
                     " /ActualText (line \\(" + std::to_string(index) + "\\)) >> BDC\n";
  text += "BT /F1 9 Tf 1 0 0 1 56 " + std::to_string(700 - index % 600) + " Tm\n";
  text += "(The quick brown fox \\050jumps\\051 over the lazy dog) Tj\n";
  text += "[(Pack) -250 (my box) 120.5 (with five) -33.25 <0041004200430044> (dozen jugs.)] TJ\n";
  text += "ET EMC\nq 0.5 w 0.2 0.4 0.6 RG 10 10 m 200.25 10 l 200.25 " +
          std::to_string(index % 500) + ".5 l h S Q\n";
  text += "q 1 0 0 1 0 0 cm 0.9 g 30 30 120.75 40.5 re f Q\n";
  if (index % 50 == 0) text += "q BI /W 4 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04\x05\x06\x07\x08 EI Q\n";
  return text;
}

std::string generated_document(size_t& content_bytes) {
  std::string content;
  for (int i = 0; i < kBlocks; ++i) content += block(i);
  content_bytes = content.size();
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R "
           ">> >> /Contents 4 0 R >>");
  w.set_stream(4, "", content, true);
  w.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  w.root = 1;
  return w.build();
}

double best_seconds(auto work) { return PelBench::best_seconds(kRounds, work); }

void report(const char* what, double seconds, size_t bytes, double peer) {
  std::printf("  %-34s %8.2f ms  %8.1f MB/s  %s\n", what, seconds * 1000.0,
              static_cast<double>(bytes) / seconds / 1e6,
              PelBench::ratio_to(seconds, peer, "pdftotext").c_str());
}

}  // namespace

int main() {
  size_t content_bytes = 0;
  const std::string pdf = generated_document(content_bytes);
  const auto document =
      PelPdfDocument::open_from_bytes(std::vector<uint8_t>(pdf.begin(), pdf.end()));
  if (!document) {
    std::printf("the generated document did not open\n");
    return 1;
  }
  const std::vector<uint8_t> content = collect_page_content(*document, 0);
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("pellura_content_scan_" + std::to_string(getpid()) + ".pdf");
  std::ofstream(file, std::ios::binary) << pdf;
  const double peer =
      PelBench::run_program({"pdftotext", "-q", file.string(), "/dev/null"}, kRounds).seconds;
  std::filesystem::remove(file);
  std::printf("one page of %zu content bytes (%zu decoded); pdftotext reads it in %.2f ms\n",
              content_bytes, content.size(), peer * 1000.0);
  int64_t sink = 0;
  report("content_balance (insertion)",
         best_seconds([&] { sink += content_balance(content).open_saves; }), content.size(), peer);
  report("extract_text_page (interpreter)",
         best_seconds([&] { sink += static_cast<int64_t>(extract_text_page(*document, 0).blocks.size()); }),
         content.size(), peer);
  std::printf("  (checksum %lld)\n", static_cast<long long>(sink));
  return 0;
}
