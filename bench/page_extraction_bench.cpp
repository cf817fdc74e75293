// Pages per second and peak memory of extract_text_page over every page of a generated 500-page
// text document and of a 200-page document written by Ghostscript's pdfwrite, each compared in
// the same run with poppler's pdftotext on the same file (run as a subprocess, best of three). Our
// figure includes opening the document; pdftotext's includes its process start.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "extract/page_extraction.h"
#include "extract/text_page_finish.h"
#include "pdf/document.h"
#include "tests/engine/support/pdf_writer.h"

namespace {

using PelBench::Clock;
using PelBench::seconds_since;

constexpr int kGeneratedPages = 500;
constexpr int kLinesPerPage = 50;
constexpr int kGhostscriptPages = 200;
// pdftotext is run this many times per file, and its best time is kept.
constexpr int kPdftotextRounds = 3;

// A classic PDF: catalog, pages, one Helvetica font, and per page a page object and a content
// stream of kLinesPerPage lines shown with Tj and TJ.
std::string generated_document() {
  // Three slots are reserved first: the catalog at index 0, the page tree at index 1 (filled after
  // the loop) and the font at index 2. Object numbers are vector positions plus one, as
  // page_number and the /Contents reference assume.
  std::vector<std::string> objects(3);
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  std::string kids;
  for (int page = 0; page < kGeneratedPages; ++page) {
    // For the first page objects.size() is 3, so the page is object 4 and its content stream is
    // object 5. The next page gets 6 and 7.
    const int page_number = static_cast<int>(objects.size()) + 1;
    std::string content = "BT /F1 10 Tf 12 TL 56 790 Td\n";
    for (int line = 0; line < kLinesPerPage; ++line) {
      // Even lines use Tj and odd lines use a kerned TJ array, so both text-showing operators are
      // exercised.
      if (line % 2 == 0) {
        content += "(Page " + std::to_string(page + 1) + " line " + std::to_string(line + 1) +
                   ": the quick brown fox jumps over the lazy dog near the river bank.) Tj T*\n";
      } else {
        content += "[(Pack my box with) -250 (five dozen liquor jugs, ) 120 (then wave goodbye.)] "
                   "TJ T*\n";
      }
    }
    content += "ET\n";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                      "<< /F1 3 0 R >> >> /Contents " + std::to_string(page_number + 1) +
                      " 0 R >>");
    objects.push_back(PelTest::stream_object("", content));
    kids += std::to_string(page_number) + " 0 R ";
  }
  // The page tree is written last because /Kids needs every page number gathered in the loop.
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kGeneratedPages) + " >>";
  return PelTest::write_pdf(objects);
}

// PostScript for pdfwrite: kGhostscriptPages pages of Times-Roman text.
std::string ghostscript_program() {
  // The outer loop binds p from 1 to kGhostscriptPages, and the inner loop binds l from 0 to
  // kLinesPerPage - 1. Line l is drawn at y = 780 - 14 l, so the last line sits at 780 - 686 = 94.
  // The cvs calls turn p and l + 1 into text inside a 10-character string.
  return "/Times-Roman findfont 10 scalefont setfont\n"
         "1 1 " + std::to_string(kGhostscriptPages) + " {\n"
         "  /p exch def 0 1 " + std::to_string(kLinesPerPage - 1) + " {\n"
         "    /l exch def 56 780 l 14 mul sub moveto\n"
         "    (Page ) show p 10 string cvs show ( line ) show l 1 add 10 string cvs show\n"
         "    (: Sphinx of black quartz, judge my vow; the five boxing wizards jump.) show\n"
         "  } for showpage\n"
         "} for\n";
}

// Returns ru_maxrss for `who`, which the output reports in KiB.
long peak_kib(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

struct Figures {
  double seconds = 0.0;
  size_t characters = 0;
};

// The time covers opening the file, extracting every page and converting each page to UTF-8.
// `characters` adds up UTF-8 bytes. If opening fails, both figures stay zero.
Figures run_ours(const std::string& path) {
  const auto start = Clock::now();
  const auto document = PelExtract::PelPdfDocument::open_from_file(path);
  Figures figures;
  if (!document) return figures;
  for (uint64_t i = 0; i < document->page_count(); ++i) {
    const PelExtract::PelTextPage page =
        PelExtract::extract_text_page(*document, static_cast<int32_t>(i));
    figures.characters += PelExtract::page_text_to_utf8(page).size();
  }
  figures.seconds = seconds_since(start);
  return figures;
}

void compare(const char* label, const std::string& path, int pages) {
  // The first pass is discarded, so the measured pass reads the file from the page cache, as
  // pdftotext's later rounds do.
  run_ours(path);  // warm the file cache
  const Figures ours = run_ours(path);
  // Seconds are negative when pdftotext is missing or exits non-zero. ratio_to then prints "- (no
  // pdftotext)", and the branch below prints "not available".
  const PelBench::ProgramRun tool =
      PelBench::run_program({"pdftotext", "-q", path, "/dev/null"}, kPdftotextRounds);
  std::printf("%s (%d pages)\n", label, pages);
  std::printf("  extract_text_page: %8.1f pages/s  %7.2f ms/page  %s  (%zu bytes of text)\n",
              pages / ours.seconds, 1000.0 * ours.seconds / pages,
              PelBench::ratio_to(ours.seconds, tool.seconds, "pdftotext").c_str(), ours.characters);
  if (tool.seconds > 0) {
    std::printf("  pdftotext:         %8.1f pages/s  %7.2f ms/page  peak %ld KiB\n",
                pages / tool.seconds, 1000.0 * tool.seconds / pages, tool.peak_kib);
  } else {
    std::printf("  pdftotext: not available\n");
  }
}

}  // namespace

int main() {
  // The directory name carries the process id, so two concurrent runs do not share files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pellura_page_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string generated = (dir / "generated.pdf").string();
  std::ofstream(generated, std::ios::binary) << generated_document();
  compare("generated text document", generated, kGeneratedPages);

  const std::string program = (dir / "pages.ps").string();
  const std::string written = (dir / "ghostscript.pdf").string();
  std::ofstream(program) << ghostscript_program();
  // Both paths are single-quoted for the shell, and ps2pdf's output is discarded. Success also
  // requires the PDF to exist afterwards.
  const std::string command = "ps2pdf '" + program + "' '" + written + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == 0 && std::filesystem::exists(written)) {
    compare("Ghostscript pdfwrite document", written, kGhostscriptPages);
  } else {
    std::printf("Ghostscript pdfwrite document: ps2pdf not available\n");
  }
  // RUSAGE_SELF covers this whole process, both documents and the warm-up passes included.
  // pdftotext's peak comes separately from wait4 in run_program.
  std::printf("peak resident size of this process: %ld KiB\n", peak_kib(RUSAGE_SELF));
  // Removes the directory with both PDFs and the PostScript program.
  std::filesystem::remove_all(dir);
  return 0;
}
