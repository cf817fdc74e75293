// Time of one page render and of one drawings read on the sample PDF: with the document loaded
// for the call alone, and from a document held open as a Document holds it.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdfium_layer/page_drawings.h"
#include "pdfium_layer/page_render.h"

namespace {

constexpr int kRounds = 50;

template <typename Work>
double milliseconds_per_round(Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) work();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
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
    std::printf("render page 1 at scale %.0f: %.2f ms loading the document, %.2f ms held (%zu "
                "sample bytes)\n", scale, loading, held_ms, samples);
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
