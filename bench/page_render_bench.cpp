// Time of one page render and of one drawings read on the sample PDF: with the document loaded
// for the call alone, and from a document held open as a Document holds it. The peer is pdfium
// alone on the same held document: the page loaded, a white bitmap of the same size filled and
// the page rendered into it, nothing converted or copied.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "pdfium_layer/fpdf_api.h"
#include "pdfium_layer/held_document.h"
#include "pdfium_layer/page_drawings.h"
#include "pdfium_layer/page_render.h"
#include "pdfium_layer/pdfium_startup.h"

namespace {

constexpr int kRounds = 50;

template <typename Work>
double milliseconds_per_round(Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) work();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
}

// pdfium's own render of page 1 of the held document at `scale`, as render_page asks for it.
void raw_pdfium_render(PelPdfium::HeldPdfiumDocument& held, float scale) {
  using PelPdfium::fpdf;
  const auto lock = PelPdfium::lock_pdfium();
  if (!PelPdfium::ensure_pdfium_started()) return;
  FPDF_DOCUMENT document = PelPdfium::held_pdfium_document(held);
  if (!document) return;
  const PelPdfium::PdfiumPage page(fpdf().FPDF_LoadPage(document, 0));
  if (!page) return;
  const int width = static_cast<int>(std::lround(fpdf().FPDF_GetPageWidthF(page.get()) * scale));
  const int height = static_cast<int>(std::lround(fpdf().FPDF_GetPageHeightF(page.get()) * scale));
  const PelPdfium::PdfiumBitmap bitmap(
      fpdf().FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0));
  if (!bitmap) return;
  fpdf().FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFF);
  fpdf().FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0,
                               FPDF_ANNOT | FPDF_NO_CATCH);
}

}  // namespace

int main() {
  const std::string path = std::string(PELLURA_SOURCE_DIR) + "/examples/sample.pdf";
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  PelPdfium::HeldPdfiumDocument held("<memory>", bytes);
  PelPdfium::HeldPdfiumDocument raw_held("<memory>", bytes);
  for (float scale : {1.0f, 2.0f, 4.0f}) {
    size_t samples = 0;
    const double loading = milliseconds_per_round([&] {
      PelPdfium::RenderedBitmap bitmap;
      PelPdfium::render_page_to_bytes("<memory>", bytes, 0, scale, std::nullopt, bitmap, nullptr);
      samples = bitmap.samples.size();
    });
    const double held_ms = milliseconds_per_round([&] {
      PelPdfium::RenderedBitmap bitmap;
      PelPdfium::render_page_to_bytes(held, 0, scale, std::nullopt, bitmap, nullptr);
    });
    const double raw_ms = milliseconds_per_round([&] { raw_pdfium_render(raw_held, scale); });
    std::printf("render page 1 at scale %.0f: %.2f ms loading the document, %.2f ms held, %s "
                "(pdfium alone %.2f ms; %zu sample bytes)\n", scale, loading, held_ms,
                PelBench::ratio_to(held_ms, raw_ms, "pdfium").c_str(), raw_ms, samples);
  }
  size_t records = 0;
  const double loading = milliseconds_per_round(
      [&] { records = PelPdfium::load_page_drawings("<memory>", bytes, 0).size(); });
  const double held_ms = milliseconds_per_round(
      [&] { PelPdfium::load_page_drawings(held, 0, std::nullopt); });
  std::printf("drawings of page 1: %.3f ms loading the document, %.3f ms held (%zu records)\n",
              loading, held_ms, records);
  return 0;
}
