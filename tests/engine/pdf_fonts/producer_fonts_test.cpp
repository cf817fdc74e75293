// Fonts of real producers' files: the widths and the ascent and descent the collectors give agree
// with what FreeType reports for the embedded programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/freetype_measure.h"
#include "pdf_fonts/page_font_collection.h"
#include "pdf_fonts/page_font_vertical_metrics.h"
#include "pdf_fonts/page_font_widths.h"
#include "pdf_fonts/page_unicode_maps.h"
#include "tests/engine/pdf_fonts/font_test_document.h"

#include FT_OUTLINE_H

namespace PelExtract {
namespace {

using PelFontTest::open_producer_file;

// Reference figures read straight from a font's embedded program with FreeType, against which the
// collectors' output is checked; glyph_top and glyph_bottom start at 0, so the outline extent
// always reaches the baseline.
struct ProgramMetrics {
  float face_ascent = 0, face_descent = 0;  // the face's ascender and descender in em
  float glyph_top = 0, glyph_bottom = 0;    // extent of the outlines the (subset) program holds
  CodeWidthMap widths;                      // advances of the codes the program maps
};

// Finds the font's descriptor, reads the program it embeds and opens a FreeType face from those
// bytes; the page's Unicode map is handed on so the measured advances are keyed by the same codes
// the width collector uses.
ProgramMetrics measure_embedded_program(PelPdfDocument& document, int32_t font_number,
                                        const CodeToUnicodeMap* unicode) {
  const PelPdfObject font = document.load_object(font_number);
  std::string descriptor;
  EXPECT_TRUE(find_font_descriptor(document, font, descriptor));
  const std::vector<uint8_t> program = read_embedded_font_program(document, descriptor);
  PelFtFace face = open_memory_face(thread_freetype_library(), program);
  ProgramMetrics result;
  // A face that does not open records a test failure and returns the zero figures, so the caller's
  // comparisons fail instead of dereferencing a null face.
  if (face == nullptr) {
    ADD_FAILURE() << "no embedded program for font " << font_number;
    return result;
  }
  // A face reporting 0 units per em falls back to 1000, so nothing divides by zero; an ascender of
  // 718 in a 1000-unit face reads 0.718.
  const double em = face->units_per_EM == 0 ? 1000.0 : face->units_per_EM;
  result.face_ascent = static_cast<float>(face->ascender / em);
  result.face_descent = static_cast<float>(face->descender / em);
  for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
    // Glyphs that fail to load, are not outlines or have no contours (a space, say) add no box to
    // the extent.
    if (FT_Load_Glyph(face.get(), static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_contours <= 0) {
      continue;
    }
    FT_BBox box;
    // The control box includes off-curve points, so it can lie slightly outside the drawn outline;
    // the slack below absorbs that.
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    result.glyph_top = std::max(result.glyph_top, static_cast<float>(box.yMax / em));
    result.glyph_bottom = std::min(result.glyph_bottom, static_cast<float>(box.yMin / em));
  }
  // These advances are the reference widths the collected widths must match.
  measure_face_widths(face.get(), false, {}, unicode, result.widths);
  return result;
}

// Opens a producer's file and checks every font on its first page against its own program;
// font_count pins how many fonts that page must name.
void expect_fonts_agree_with_programs(const std::string& file, size_t font_count) {
  auto document = open_producer_file(file);
  ASSERT_GE(document->page_count(), 1u);
  const auto fonts = collect_page_font_object_numbers(*document, 0);
  ASSERT_EQ(fonts.size(), font_count) << file;
  const FontUnicodeMaps unicode = collect_page_font_unicode_maps(*document, 0);
  const FontWidthMaps widths = collect_page_font_widths(*document, 0);
  const FontVerticalMetricsMap metrics = collect_page_font_vertical_metrics(*document, 0);
  for (const auto& [name, number] : fonts) {
    const ProgramMetrics program = measure_embedded_program(*document, number, unicode.at(name).get());
    size_t compared = 0;
    for (const auto& [code, width] : *widths.at(name)) {
      const auto measured = program.widths.find(code);
      // Negative keys are not codes, such as the default width under -1, and codes the program
      // does not map have nothing to compare with.
      if (code < 0 || measured == program.widths.end()) continue;
      // 0.001 em is one unit of a 1000-unit em.
      EXPECT_NEAR(width, measured->second, 0.001) << file << " " << name << " code " << code;
      ++compared;
    }
    // At least eight compared codes, so a font whose keys matched almost none of the program's
    // cannot pass unexamined.
    EXPECT_GE(compared, 8u) << file << " " << name;
    // Producers take ascent and descent from the font's declared metrics or from its glyphs: the
    // values lie between the face's ascender (descender) and the extent of its outlines.
    constexpr float kSlack = 0.02f;
    // Descents are negative below the baseline, so the min and max bounds read the same way as for
    // the ascent.
    const PelFontVerticalMetrics& m = metrics.at(name);
    EXPECT_GE(m.ascent, std::min(program.face_ascent, program.glyph_top) - kSlack) << file << " " << name;
    EXPECT_LE(m.ascent, std::max(program.face_ascent, program.glyph_top) + kSlack) << file << " " << name;
    EXPECT_LE(m.descent, std::max(program.face_descent, program.glyph_bottom) + kSlack) << file << " " << name;
    EXPECT_GE(m.descent, std::min(program.face_descent, program.glyph_bottom) - kSlack) << file << " " << name;
  }
}

TEST(ProducerFonts, PdflatexType1Fonts) { expect_fonts_agree_with_programs("latex.pdf", 2); }

TEST(ProducerFonts, LibreOfficeTrueTypeFonts) { expect_fonts_agree_with_programs("office.pdf", 2); }

}  // namespace
}  // namespace PelExtract
