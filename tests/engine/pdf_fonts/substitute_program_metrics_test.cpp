#include "pdf_fonts/substitute_program_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

#include "pdf_fonts/freetype_measure.h"
#include "pdf_fonts/page_font_widths.h"
#include "pdf_fonts/shipped_fonts.h"
#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

std::vector<std::string> shipped_substitute_files() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(shipped_substitute_font_directory())) {
    paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The figures kept for each shipped substitute are those a face of its own reads: its ascent and
// descent, each glyph's advance, and the glyph FreeType finds by each name.
TEST(SubstituteProgramMetrics, FiguresAreThoseOfAFaceOfTheirOwn) {
  const std::vector<std::string> paths = shipped_substitute_files();
  ASSERT_EQ(paths.size(), 14u) << "the build extracts the URW substitute fonts";
  for (const std::string& path : paths) {
    const auto metrics = substitute_program_metrics({"/nonexistent/a.cff", path});
    ASSERT_NE(metrics, nullptr) << path;
    EXPECT_EQ(metrics->path, path);
    const PelFtFace face = open_first_font_file(thread_freetype_library(), {path});
    ASSERT_NE(face, nullptr) << path;
    float ascent = 0, descent = 0;
    measure_face_ascent_descent(face.get(), &ascent, &descent);
    EXPECT_EQ(metrics->ascent, ascent) << path;
    EXPECT_EQ(metrics->descent, descent) << path;

    ASSERT_EQ(metrics->advances.size(), static_cast<size_t>(face->num_glyphs)) << path;
    const double em = face->units_per_EM == 0 ? 1000.0 : face->units_per_EM;
    for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
      float advance = NAN;
      ASSERT_EQ(FT_Load_Glyph(face.get(), static_cast<FT_UInt>(glyph),
                              FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP),
                0);
      ASSERT_TRUE(metrics->advance_of(static_cast<uint32_t>(glyph), &advance));
      EXPECT_EQ(advance, static_cast<float>(face->glyph->metrics.horiAdvance / em)) << path;
    }
    float untouched = 5.0f;
    EXPECT_FALSE(metrics->advance_of(static_cast<uint32_t>(face->num_glyphs), &untouched));
    EXPECT_EQ(untouched, 5.0f);

    ASSERT_GT(metrics->glyphs_by_name.size(), 150u) << path;
    for (const auto& [name, glyph] : metrics->glyphs_by_name) {
      EXPECT_EQ(glyph, FT_Get_Name_Index(face.get(), name.c_str())) << path << " " << name;
    }
    EXPECT_EQ(metrics->glyph_named("no-such-glyph"), 0u);
  }
  EXPECT_EQ(substitute_program_metrics({"/nonexistent/a.cff"}), nullptr);
  EXPECT_EQ(substitute_program_metrics({}), nullptr);
}

// Measured once per process: later calls, from any thread, share the first call's figures.
TEST(SubstituteProgramMetrics, EachFileIsMeasuredOncePerProcess) {
  const std::vector<std::string> paths = shipped_substitute_files();
  std::vector<std::shared_ptr<const PelSubstituteProgramMetrics>> first;
  for (const std::string& path : paths) first.push_back(substitute_program_metrics({path}));
  const uint64_t before = substitute_program_measurement_count();
  std::vector<std::thread> threads;
  std::vector<std::vector<std::shared_ptr<const PelSubstituteProgramMetrics>>> seen(4);
  for (auto& found : seen) {
    threads.emplace_back([&paths, &found] {
      for (const std::string& path : paths) found.push_back(substitute_program_metrics({path}));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& found : seen) EXPECT_EQ(found, first);
  EXPECT_EQ(substitute_program_measurement_count(), before);
}

// Documents that each hold their own standard font dictionaries take the widths the first one's
// measurement gave, the unnamed codes of a symbol font (found through the program's charmaps)
// included, and measure nothing again.
TEST(SubstituteProgramMetrics, StandardFontsOfLaterDocumentsMeasureNothing) {
  PelFontTest::FontDocumentSpec spec;
  spec.font_resources = "/F1 100 0 R /F2 101 0 R /F3 102 0 R";
  spec.objects = {{100, "<< /Subtype /Type1 /BaseFont /Helvetica-BoldOblique >>"},
                  {101, "<< /Subtype /Type1 /BaseFont /Symbol >>"},
                  {102, "<< /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"}};
  auto first = PelFontTest::make_font_document(spec);
  const FontWidthMaps widths = collect_page_font_widths(*first, 0);
  const uint64_t before = font_program_measurement_count();
  for (int round = 0; round < 3; ++round) {
    auto later = PelFontTest::make_font_document(spec);
    const FontWidthMaps again = collect_page_font_widths(*later, 0);
    for (const char* name : {"F1", "F2", "F3"}) {
      EXPECT_EQ(PelFontTest::sorted(again.at(name)), PelFontTest::sorted(widths.at(name))) << name;
    }
  }
  EXPECT_EQ(font_program_measurement_count(), before);
  // The substitutes' own widths, not estimates: Symbol's alpha, Times' "A" and Helvetica Bold's "W".
  EXPECT_FLOAT_EQ(widths.at("F2")->at(0x61), 0.631f);
  EXPECT_FLOAT_EQ(widths.at("F3")->at(0x41), 0.722f);
  EXPECT_FLOAT_EQ(widths.at("F1")->at(0x57), 0.944f);
}

}  // namespace
}  // namespace PelExtract
