// Font program measurement: ascent and descent over every glyph, and the widths pass of a composite
// font that walks all 65,536 CIDs, on the URW substitute fonts the build extracts. The peer is
// FreeType alone loading every glyph of the face once, unscaled and unhinted, as the measurement
// loads it: the floor of any pass over the glyphs.
#include <cstdio>
#include <string>

#include "bench/bench_peers.h"
#include "pdf_fonts/freetype_measure.h"

namespace {

constexpr int kRounds = 20;

double milliseconds_per_font(auto work) { return PelBench::best_seconds(kRounds, work) * 1000.0; }

// FreeType's own pass: every glyph loaded and its advance read.
double load_every_glyph(FT_Face face) {
  double advances = 0.0;
  for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph),
                      FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      advances += static_cast<double>(face->glyph->advance.x);
    }
  }
  return advances;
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
  double sink = 0.0;
  const double peer = milliseconds_per_font([&] { sink += load_every_glyph(face.get()); });
  std::printf("FreeType loading every glyph: %.2f ms per font (%ld glyphs)\n", peer,
              face->num_glyphs);

  float ascent = 0;
  float descent = 0;
  const double extent =
      milliseconds_per_font([&] { measure_face_ascent_descent(face.get(), &ascent, &descent); });
  std::printf("ascent/descent over %ld glyphs: %.2f ms per font, %s (%.3f, %.3f)\n",
              face->num_glyphs, extent, PelBench::ratio_to(extent, peer, "FreeType").c_str(),
              ascent, descent);

  const PelCidToGidMap identity{true, true, {}};
  size_t entries = 0;
  const double composite = milliseconds_per_font([&] {
    CodeWidthMap widths;
    measure_face_widths(face.get(), true, identity, nullptr, widths);
    entries = widths.size();
  });
  std::printf("composite widths, identity map: %.2f ms per font, %s (%zu widths)\n", composite,
              PelBench::ratio_to(composite, peer, "FreeType").c_str(), entries);

  const double simple = milliseconds_per_font([&] {
    CodeWidthMap widths;
    measure_face_widths(face.get(), false, {}, nullptr, widths);
    entries = widths.size();
  });
  std::printf("simple widths: %.2f ms per font, %s (%zu widths)\n", simple,
              PelBench::ratio_to(simple, peer, "FreeType").c_str(), entries);
  std::printf("(checksum %.0f)\n", sink);
  return 0;
}
