/*
 * Checks that fonts reached through a form's /Resources get the same analysis a page gives them,
 * and share its results. page_maps collects every per-font map of page 0; form_maps does the same
 * for a resources dictionary string, optionally on top of maps inherited from a parent. The test
 * expects one analysis per font and document. So each call order runs on its own document built
 * from kSpec, and identity of the shared pointers is checked, not just equal contents.
 */
#include "pdf_fonts/form_font_maps.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "pdf/document.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/page_font_collection.h"
#include "pdf_fonts/page_font_vertical_metrics.h"
#include "pdf_fonts/page_font_widths.h"
#include "pdf_fonts/page_unicode_maps.h"
#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

using PelFontTest::FontMapsSeen;
using PelFontTest::form_maps;
using PelFontTest::make_font_document;
using PelFontTest::sorted;

// Fills every field of FontMapsSeen from page 0, so it has the same shape as a form_maps result.
FontMapsSeen page_maps(PelPdfDocument& document) {
  FontMapsSeen maps;
  maps.unicode = collect_page_font_unicode_maps(document, 0);
  maps.widths = collect_page_font_widths(document, 0);
  maps.code_bytes = collect_page_font_code_bytes(document, 0);
  maps.ranges = collect_page_font_codespace_ranges(document, 0);
  maps.matrices = collect_page_font_matrices(document, 0);
  maps.metrics = collect_page_font_vertical_metrics(document, 0);
  maps.w2 = collect_page_font_w2_metrics(document, 0);
  return maps;
}

// A page whose /F1 is Helvetica-BoldOblique with a descriptor, and a composite font /F2 with /W2.
const PelFontTest::FontDocumentSpec kSpec = {
    "/F1 100 0 R /F2 102 0 R",
    {{100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique /FirstChar 32 /LastChar 33 "
           "/Widths [278 0] /Encoding /WinAnsiEncoding /FontDescriptor 101 0 R >>"},
     {101, "<< /Type /FontDescriptor /FontName /Helvetica-BoldOblique /Flags 262240 /Ascent 1073 "
           "/Descent -285 /ItalicAngle -12 >>"},
     {102, "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /90ms-RKSJ-V "
           "/DescendantFonts [103 0 R] >>"},
     {103, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo "
           "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /DW 1000 /W2 [843 [-900 500 880]] >>"}},
    {},
    1};

// Compares F1 and F2 field by field. The Unicode maps are compared through their pointers by
// value, and widths are sorted first since their order is undefined. Code-space ranges are checked
// only for F2, the composite font, and /W2 only by presence.
void expect_same_maps(const FontMapsSeen& a, const FontMapsSeen& b, const char* label) {
  for (const char* name : {"F1", "F2"}) {
    EXPECT_EQ(*a.unicode.at(name), *b.unicode.at(name)) << label << " " << name;
    EXPECT_EQ(sorted(a.widths.at(name)), sorted(b.widths.at(name))) << label << " " << name;
    EXPECT_EQ(a.code_bytes.at(name), b.code_bytes.at(name)) << label << " " << name;
    EXPECT_EQ(a.matrices.at(name), b.matrices.at(name)) << label << " " << name;
    const PelFontVerticalMetrics& ma = a.metrics.at(name);
    const PelFontVerticalMetrics& mb = b.metrics.at(name);
    EXPECT_EQ(ma.base_name, mb.base_name) << label << " " << name;
    EXPECT_EQ(ma.flags, mb.flags) << label << " " << name;
    EXPECT_FLOAT_EQ(ma.ascent, mb.ascent) << label << " " << name;
    EXPECT_EQ(ma.vertical, mb.vertical) << label << " " << name;
    EXPECT_EQ(ma.bold, mb.bold) << label << " " << name;
    EXPECT_EQ(ma.italic, mb.italic) << label << " " << name;
  }
  EXPECT_EQ(*a.ranges.at("F2"), *b.ranges.at("F2")) << label;
  EXPECT_EQ(a.w2.count("F2"), b.w2.count("F2")) << label;
}

// A font met in a form gets the analysis it gets on a page (base name, flags, descriptor ascent,
// style, /W2), and the results are the same whichever side meets the font first.
TEST(FormFontMaps, FormFontsGetThePageAnalysisWhicheverSideMeetsThemFirst) {
  // Names the page's objects 100 and 102 as FX and FY, so the form meets the same fonts under
  // other names.
  const std::string resources = "<< /Font << /FX 100 0 R /FY 102 0 R >> >>";
  // Renames the form's FX/FY entries to F1/F2 so expect_same_maps can compare them with a page
  // result. Ranges and w2 are copied only when present, since the simple font has neither.
  auto rename = [](FontMapsSeen form) {
    FontMapsSeen renamed;
    for (auto [from, to] : {std::pair{"FX", "F1"}, std::pair{"FY", "F2"}}) {
      renamed.unicode[to] = form.unicode.at(from);
      renamed.widths[to] = form.widths.at(from);
      renamed.code_bytes[to] = form.code_bytes.at(from);
      if (form.ranges.count(from)) renamed.ranges[to] = form.ranges.at(from);
      renamed.matrices[to] = form.matrices.at(from);
      renamed.metrics[to] = form.metrics.at(from);
      if (form.w2.count(from)) renamed.w2[to] = form.w2.at(from);
    }
    return renamed;
  };
  // The first document is analysed page first; the second, built fresh from the same spec, form
  // first. That way both orders start from an empty analysis.
  auto page_first = make_font_document(kSpec);
  const FontMapsSeen page = page_maps(*page_first);
  const FontMapsSeen form_after_page = rename(form_maps(*page_first, resources));
  auto form_first = make_font_document(kSpec);
  const FontMapsSeen form_before_page = rename(form_maps(*form_first, resources));
  const FontMapsSeen page_after_form = page_maps(*form_first);

  const PelFontVerticalMetrics& metrics = page.metrics.at("F1");
  EXPECT_EQ(metrics.base_name, "Helvetica-BoldOblique");
  EXPECT_EQ(metrics.flags, 262240);
  // The descriptor's /Ascent 1073 is read in thousandths of an em: 1073 / 1000 = 1.073.
  EXPECT_FLOAT_EQ(metrics.ascent, 1.073f);
  EXPECT_TRUE(metrics.bold);
  EXPECT_TRUE(metrics.italic);
  // F2's /Encoding 90ms-RKSJ-V is a vertical CMap, so vertical is expected to be 1.
  EXPECT_EQ(page.metrics.at("F2").vertical, 1);
  EXPECT_EQ(page.w2.count("F2"), 1u);
  expect_same_maps(page, form_after_page, "form after page");
  expect_same_maps(page, form_before_page, "form before page");
  expect_same_maps(page, page_after_form, "page after form");
  // One analysis per font and document: the maps are the very same objects.
  EXPECT_EQ(page.unicode.at("F1"), form_after_page.unicode.at("F1"));
  EXPECT_EQ(form_before_page.widths.at("F1"), page_after_form.widths.at("F1"));
}

TEST(FormFontMaps, InheritedEntriesAndSharedMaps) {
  // One document with object 100, a bare Helvetica, and no page fonts.
  auto document = make_font_document(
      {"", {{100, "<< /Subtype /Type1 /BaseFont /Helvetica >>"}}, {}, 1});
  FontMapsSeen inherited;
  // The parent's maps: F1 and F9 as two-byte fonts, F1 with a 0–FFFF range, and a metrics entry
  // for F9 only.
  inherited.code_bytes = {{"F1", 2}, {"F9", 2}};
  inherited.metrics["F9"].base_name = "Inherited";
  inherited.ranges["F1"] = std::make_shared<const PelCodeSpaceRanges>(PelCodeSpaceRanges{{2, 0, 0xFFFF}});
  const FontMapsSeen maps = form_maps(*document,
                                      "<< /Font << /F1 100 0 R /F2 100 0 R "
                                      "/F3 << /Subtype /Type1 /BaseFont /Courier /FontDescriptor 100 0 R >> >> >>",
                                      inherited);
  // F1 is redefined by the form as a simple font, so its one-byte size replaces the inherited 2.
  EXPECT_EQ(maps.code_bytes.at("F1"), 1);  // replaced
  EXPECT_EQ(maps.ranges.count("F1"), 0u);  // a simple font has none: the parent's are gone too
  EXPECT_EQ(maps.code_bytes.at("F9"), 2);  // kept
  EXPECT_EQ(maps.metrics.at("F9").base_name, "Inherited");
  // F1 and F2 name the same object 100, so both names point to one shared map.
  EXPECT_EQ(maps.widths.at("F1"), maps.widths.at("F2"));  // one shared map
  EXPECT_EQ(maps.unicode.at("F1"), maps.unicode.at("F2"));
  EXPECT_EQ(maps.metrics.at("F3").base_name, "Courier");  // an inline font gets its maps too
  // Keys inside an inline font dictionary, such as FontDescriptor, are not taken as font names.
  EXPECT_EQ(maps.widths.count("FontDescriptor"), 0u);
  // Empty resources, and resources without /Font, yield no widths.
  EXPECT_TRUE(form_maps(*document, "").widths.empty());
  EXPECT_TRUE(form_maps(*document, "<< /XObject << >> >>").widths.empty());
}

}  // namespace
}  // namespace PelExtract
