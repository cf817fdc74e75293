#include "pdf_fonts/form_font_maps.h"

#include <gtest/gtest.h>

#include <map>

#include "pdf/document.h"
#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/page_font_vertical_metrics.h"
#include "pdf_fonts/page_font_widths.h"
#include "pdf_fonts/page_unicode_maps.h"
#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

using PelFontTest::estimates;
using PelFontTest::make_font_document;
using PelFontTest::sorted;

struct FormMaps {
  FontUnicodeMaps unicode;
  FontWidthMaps widths;
  FontCodeBytes code_bytes;
  FontCodespaceRanges ranges;
  FontMatrices matrices;
  FontVerticalMetricsMap metrics;
};

FormMaps form_maps(PelPdfDocument& document, const std::string& resources, FormMaps maps = {}) {
  collect_resource_font_maps(document, resources, maps.unicode, maps.widths, maps.code_bytes,
                             maps.ranges, maps.matrices, maps.metrics);
  return maps;
}

// The maps of the one font object 100, named /F1 in a form's resources.
FormMaps form_maps_of_font(const std::map<int, std::string>& objects,
                           const std::map<int, std::string>& streams = {}) {
  auto document = make_font_document({"", objects, streams, 1});
  FormMaps maps = form_maps(*document, "<< /Font << /F1 100 0 R >> >>");
  EXPECT_EQ(maps.widths.count("F1"), 1u);
  return maps;
}

TEST(FormFontMaps, SimpleFontWidthsAndDefaults) {
  FormMaps maps = form_maps_of_font({{100, "<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                                           "/Widths [250 0 -10] >>"}});
  auto expected = estimates("Helvetica", 35, 255);
  expected[32] = 0.25f;
  expected[33] = 0.0f;
  expected[34] = -0.01f;
  expected[-1] = base14_default_width("Helvetica", 110);
  EXPECT_EQ(sorted(maps.widths.at("F1")), expected);
  EXPECT_EQ(maps.code_bytes.at("F1"), 1);
  ASSERT_TRUE(maps.ranges.at("F1"));
  EXPECT_TRUE(maps.ranges.at("F1")->empty());
  EXPECT_EQ(maps.matrices.at("F1"), kIdentityFontMatrix);
  EXPECT_EQ(maps.metrics.at("F1").base_name, "");  // no style flags, no base name here
  EXPECT_FALSE(maps.metrics.at("F1").serif);

  // Without /FirstChar and /LastChar the widths are read from code 0.
  maps = form_maps_of_font({{100, "<< /Subtype /TrueType /BaseFont /Times-Roman /Widths [100 200] >>"}});
  expected = estimates("Times-Roman", 0, 255);
  expected[0] = 0.1f;
  expected[1] = 0.2f;
  expected[-1] = 0.444f;
  EXPECT_EQ(sorted(maps.widths.at("F1")), expected);

  // Huge /FirstChar and /LastChar are clamped before use.
  maps = form_maps_of_font({{100, "<< /Subtype /Type1 /BaseFont /Courier /FirstChar -1e300 "
                                  "/LastChar 1e300 /Widths [500] >>"}});
  EXPECT_FLOAT_EQ(maps.widths.at("F1")->at(0), 0.5f);
  EXPECT_EQ(maps.widths.at("F1")->size(), 257u);

  // A descriptor /Ascent 0 is not taken: the family values stay.
  maps = form_maps_of_font({{100, "<< /Subtype /Type1 /BaseFont /Times-Bold /FontDescriptor 101 0 R >>"},
                            {101, "<< /Ascent 0 /MissingWidth 300 >>"}});
  EXPECT_FLOAT_EQ(maps.metrics.at("F1").ascent, 0.683f);
  EXPECT_FLOAT_EQ(maps.metrics.at("F1").descent, -0.217f);
  EXPECT_FLOAT_EQ(maps.widths.at("F1")->at(-1), 0.3f);
}

TEST(FormFontMaps, Type3Font) {
  FormMaps maps = form_maps_of_font({{100, "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] "
                                           "/FontBBox [0 -20 80 90] /FirstChar 65 /LastChar 66 "
                                           "/Widths [50 -25] >>"}});
  EXPECT_FLOAT_EQ(maps.metrics.at("F1").ascent, 0.9f);
  EXPECT_FLOAT_EQ(maps.metrics.at("F1").descent, -0.2f);
  EXPECT_EQ(sorted(maps.widths.at("F1")),
            (std::map<int32_t, float>{{-1, 0.0f}, {65, 0.5f}, {66, -0.25f}}));
}

TEST(FormFontMaps, CompositeFonts) {
  FormMaps maps = form_maps_of_font({{100, "<< /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-V >>"}});
  EXPECT_EQ(maps.code_bytes.at("F1"), 2);
  EXPECT_EQ(*maps.ranges.at("F1"), (PelCodeSpaceRanges{{2, 0x0000, 0xFFFF}}));
  EXPECT_EQ(maps.metrics.at("F1").vertical, 1);
  // No descendant and no /MissingWidth: the estimate for "n".
  EXPECT_EQ(sorted(maps.widths.at("F1")), (std::map<int32_t, float>{{-1, 0.556f}}));

  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <80> endcodespacerange\nendcmap end end\n";
  maps = form_maps_of_font({{100, "<< /Subtype /Type0 /Encoding 102 0 R /DescendantFonts [101 0 R] >>"},
                            {101, "<< /Subtype /CIDFontType0 /DW 0 /W [1 2 300] >>"}},
                           {{102, cmap}});
  EXPECT_EQ(maps.code_bytes.at("F1"), 2);
  EXPECT_EQ(*maps.ranges.at("F1"), (PelCodeSpaceRanges{{1, 0x00, 0x80}}));
  EXPECT_EQ(sorted(maps.widths.at("F1")),
            (std::map<int32_t, float>{{-1, 0.0f}, {1, 0.3f}, {2, 0.3f}}));  // /DW 0 is kept here
}

TEST(FormFontMaps, CompositeFontTakesItsCollectionEvenUnderAUcs2Encoding) {
  const FormMaps maps = form_maps_of_font(
      {{100, "<< /Subtype /Type0 /BaseFont /KozMin /Encoding /UniJIS-UCS2-H /DescendantFonts [101 0 R] >>"},
       {101, "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>"}});
  EXPECT_EQ(maps.unicode.at("F1")->at(843), std::vector<int32_t>{0x3042});
}

TEST(FormFontMaps, AFontIsBuiltOncePerDocumentAndKeptApartFromThePageCaches) {
  auto document = make_font_document({"", {{100, "<< /Subtype /Type1 /BaseFont /Helvetica >>"}}, {}, 1});
  const FormMaps first = form_maps(*document, "<< /Font << /F1 100 0 R >> >>");
  const FormMaps second = form_maps(*document, "<< /Font << /G7 100 0 R >> >>");
  // The same shared objects, not equal copies: the second form took the cached results.
  EXPECT_EQ(first.unicode.at("F1"), second.unicode.at("G7"));
  EXPECT_EQ(first.widths.at("F1"), second.widths.at("G7"));
  EXPECT_EQ(first.ranges.at("F1"), second.ranges.at("G7"));
  EXPECT_EQ(first.matrices.at("F1"), second.matrices.at("G7"));
  EXPECT_FLOAT_EQ(second.metrics.at("G7").ascent, 0.718f);
  std::lock_guard<std::recursive_mutex> lock(document->object_mutex);
  const PelFontCaches& caches = font_caches_of(*document);
  ASSERT_EQ(caches.form_font_cache.size(), 1u);
  EXPECT_EQ(caches.form_font_cache.at(100).unicode, first.unicode.at("F1"));
  EXPECT_TRUE(caches.tounicode_cache.empty());
  EXPECT_TRUE(caches.width_cache.empty());
  EXPECT_TRUE(caches.codespace_cache.empty());
}

TEST(FormFontMaps, InheritedEntriesAndSharedMaps) {
  auto document = make_font_document(
      {"", {{100, "<< /Subtype /Type1 /BaseFont /Helvetica >>"}}, {}, 1});
  FormMaps inherited;
  inherited.code_bytes = {{"F1", 2}, {"F9", 2}};
  inherited.metrics["F9"].base_name = "Inherited";
  const FormMaps maps = form_maps(*document,
                                  "<< /Font << /F1 100 0 R /F2 100 0 R "
                                  "/F3 << /Subtype /Type1 /FontDescriptor 100 0 R >> >> >>",
                                  inherited);
  EXPECT_EQ(maps.code_bytes.at("F1"), 1);  // replaced
  EXPECT_EQ(maps.code_bytes.at("F9"), 2);  // kept
  EXPECT_EQ(maps.metrics.at("F9").base_name, "Inherited");
  EXPECT_EQ(maps.widths.at("F1"), maps.widths.at("F2"));  // one shared map
  EXPECT_EQ(maps.unicode.at("F1"), maps.unicode.at("F2"));
  EXPECT_EQ(maps.widths.count("F3"), 1u);  // an inline font gets its maps too
  EXPECT_EQ(maps.widths.count("FontDescriptor"), 0u);
  EXPECT_TRUE(form_maps(*document, "").widths.empty());
  EXPECT_TRUE(form_maps(*document, "<< /XObject << >> >>").widths.empty());
}

// Pages and forms keep their own results, so the maps of both are the same whichever of them
// meets a font first, as on worker threads reading a whole document.
TEST(FormFontMaps, ResultsDoNotDependOnWhetherPageOrFormMeetsAFontFirst) {
  const PelFontTest::FontDocumentSpec spec = {
      "/F1 100 0 R",
      {{100, "<< /Subtype /Type1 /BaseFont /Helvetica-Oblique /FirstChar 32 /LastChar 33 "
             "/Widths [250 0] /FontDescriptor 101 0 R >>"},
       {101, "<< /Ascent 700 /Descent -200 /Flags 64 >>"}},
      {},
      1};
  const std::string resources = "<< /Font << /F1 100 0 R >> >>";
  struct Seen {
    FormMaps form;
    FontWidthMaps page_widths;
    FontVerticalMetricsMap page_metrics;
  };
  auto run = [&](bool form_first) {
    auto document = make_font_document(spec);
    std::lock_guard<std::recursive_mutex> lock(document->object_mutex);
    Seen seen;
    if (form_first) {
      seen.form = form_maps(*document, resources);
      EXPECT_TRUE(font_caches_of(*document).tounicode_cache.empty());
      EXPECT_TRUE(font_caches_of(*document).width_cache.empty());
      EXPECT_TRUE(font_caches_of(*document).vertical_metrics_cache.empty());
    }
    seen.page_widths = collect_page_font_widths(*document, 0);
    seen.page_metrics = collect_page_font_vertical_metrics(*document, 0);
    if (!form_first) seen.form = form_maps(*document, resources);
    return seen;
  };
  const Seen form_first = run(true);
  const Seen page_first = run(false);
  for (const Seen* seen : {&form_first, &page_first}) {
    EXPECT_EQ(seen->page_metrics.at("F1").base_name, "Helvetica-Oblique");
    EXPECT_TRUE(seen->page_metrics.at("F1").italic);
    EXPECT_FLOAT_EQ(seen->page_widths.at("F1")->at(-2), 1.0f);
    EXPECT_EQ(seen->form.metrics.at("F1").base_name, "");
    EXPECT_FALSE(seen->form.metrics.at("F1").italic);
    EXPECT_FLOAT_EQ(seen->form.metrics.at("F1").ascent, 0.7f);
    EXPECT_EQ(seen->form.widths.at("F1")->count(-2), 0u);
  }
  EXPECT_EQ(sorted(form_first.form.widths.at("F1")), sorted(page_first.form.widths.at("F1")));
  EXPECT_EQ(sorted(form_first.page_widths.at("F1")), sorted(page_first.page_widths.at("F1")));
}

TEST(FormFontMaps, MissingFontObjectReadsAsAnEmptySimpleFont) {
  FormMaps maps = form_maps_of_font({});
  auto expected = estimates("", 0, 255);
  expected[-1] = 0.556f;
  EXPECT_EQ(sorted(maps.widths.at("F1")), expected);
  EXPECT_EQ(maps.code_bytes.at("F1"), 1);
  EXPECT_FLOAT_EQ(maps.metrics.at("F1").ascent, 0.718f);
  EXPECT_FLOAT_EQ(maps.metrics.at("F1").descent, -0.207f);
}

}  // namespace
}  // namespace PelExtract
