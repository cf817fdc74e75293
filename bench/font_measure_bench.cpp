// Font program measurement: ascent and descent over every glyph, and the widths pass of a composite
// font that walks all 65,536 CIDs, on the URW substitute fonts the build extracts.
#include <chrono>
#include <cstdio>
#include <string>

#include "pdf_fonts/freetype_measure.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  using namespace PelExtract;
  const std::string path = std::string(PELLURA_SOURCE_DIR) + "/resources/fonts/urw/NimbusRoman-Regular.cff";
  PelFtFace face = open_first_font_file(thread_freetype_library(), {path});
  if (face == nullptr) {
    std::printf("cannot open %s (run the build first)\n", path.c_str());
    return 1;
  }
  constexpr int kRounds = 20;
  auto start = std::chrono::steady_clock::now();
  float ascent = 0;
  float descent = 0;
  for (int round = 0; round < kRounds; ++round) measure_face_ascent_descent(face.get(), &ascent, &descent);
  std::printf("ascent/descent over %ld glyphs: %.2f ms per font (%.3f, %.3f)\n", face->num_glyphs,
              seconds_since(start) * 1000.0 / kRounds, ascent, descent);

  const PelCidToGidMap identity{true, true, {}};
  size_t entries = 0;
  start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    CodeWidthMap widths;
    measure_face_widths(face.get(), true, identity, nullptr, widths);
    entries = widths.size();
  }
  std::printf("composite widths, identity map: %.2f ms per font (%zu widths)\n",
              seconds_since(start) * 1000.0 / kRounds, entries);

  start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    CodeWidthMap widths;
    measure_face_widths(face.get(), false, {}, nullptr, widths);
    entries = widths.size();
  }
  std::printf("simple widths: %.2f ms per font (%zu widths)\n", seconds_since(start) * 1000.0 / kRounds,
              entries);
  return 0;
}
