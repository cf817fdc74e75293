#include "extract/page_drawing_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/limits.h"
#include "tests/engine/support/pdf_writer.h"

using namespace PelExtract;

namespace {

std::string form(const std::string& resources, const std::string& content) {
  return PelTest::stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + resources,
                                content);
}

// Catalog, pages, one page (object 3) with `resources` and `content`, then `objects` from 5 on.
std::string page_document(const std::string& resources, const std::string& content,
                          const std::vector<std::string>& objects) {
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources " +
          resources + " >>",
      PelTest::stream_object("", content)};
  all.insert(all.end(), objects.begin(), objects.end());
  return PelTest::write_pdf(all);
}

// Forms 5.. each drawing the next `uses` times; the last draws a rectangle.
std::string form_chain(int depth, int uses) {
  std::vector<std::string> forms;
  for (int level = 0; level < depth; ++level) {
    std::string draws;
    for (int use = 0; use < uses; ++use) draws += "/X Do ";
    forms.push_back(form("/Resources << /XObject << /X " + std::to_string(6 + level) + " 0 R >> >>",
                         draws));
  }
  forms.push_back(form("", "0 0 1 1 re f"));
  return page_document("<< /XObject << /X 5 0 R >> >>", "/X Do", forms);
}

// A Type3 font (object 5) whose glyph "a" (object 6) draws `glyph`; form 7 shows `form_text`.
std::string type3_document(const std::string& page_text, const std::string& glyph,
                           const std::string& form_text) {
  return page_document(
      "<< /Font << /T3 5 0 R >> >>", "BT /T3 10 Tf (" + page_text + ") Tj [(a) 5 (a)] TJ ET",
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
       " /CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97"
       " /LastChar 97 /Widths [1000] /Resources << /XObject << /Fm 7 0 R >> /Font << /T3 5 0 R >>"
       " >> >>",
       PelTest::stream_object("", "1000 0 d0 " + glyph),
       form("/Resources << /Font << /T3 5 0 R >> >>", "BT /T3 1 Tf (" + form_text + ") Tj ET")});
}

PelDrawingCost measure(const std::string& pdf) {
  const auto document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(pdf));
  return measure_page_drawing(*document, 0);
}

}  // namespace

TEST(PageDrawingBudget, FormsAreCountedEachTimeTheyAreDrawn) {
  const PelDrawingCost plain =
      measure(page_document("<< >>", "0 0 1 1 re f q Q 0 0 m 1 1 l S 1 1 m n", {}));
  EXPECT_TRUE(plain.within_budget);
  EXPECT_EQ(plain.operators, 9);
  EXPECT_EQ(plain.forms_drawn, 0);
  EXPECT_EQ(plain.page_paths, 2);

  const PelDrawingCost tree = measure(form_chain(10, 2));  // 2 + 4 + ... + 1024 drawings
  EXPECT_TRUE(tree.within_budget);
  EXPECT_EQ(tree.forms_drawn, 2047);

  // 2^24 drawings from a few hundred bytes: refused once the form budget runs out.
  const PelDrawingCost dag = measure(form_chain(24, 2));
  EXPECT_FALSE(dag.within_budget);
  EXPECT_EQ(dag.forms_drawn, kContentMaxFormsPerPage + 1);

  // A form drawing itself twice: followed as drawn, so it runs out too.
  EXPECT_FALSE(measure(page_document("<< /XObject << /X 5 0 R >> >>", "/X Do",
                                     {form("/Resources << /XObject << /X 5 0 R >> >>",
                                           "/X Do /X Do")}))
                   .within_budget);
  // Drawn once at each turn, its depth ends it.
  const PelDrawingCost loop = measure(page_document(
      "<< /XObject << /X 5 0 R >> >>", "/X Do",
      {form("/Resources << /XObject << /X 5 0 R >> >>", "/X Do")}));
  EXPECT_TRUE(loop.within_budget);
  EXPECT_EQ(loop.forms_drawn, kXObjectMaxNesting);
}

TEST(PageDrawingBudget, Type3GlyphsAreDrawnThroughTheirProcedures) {
  // "aa" and the two of the array: four drawings of the glyph, each drawing the form once.
  const PelDrawingCost glyphs = measure(type3_document("aa", "/Fm Do", "b"));
  EXPECT_TRUE(glyphs.within_budget);
  EXPECT_EQ(glyphs.forms_drawn, 8);
  // Codes the encoding does not map draw nothing, but every code shown counts as work: five
  // operators and four codes on the page, one operator in each of the two glyphs drawn.
  const PelDrawingCost unmapped = measure(type3_document("bc", "", ""));
  EXPECT_EQ(unmapped.forms_drawn, 2);
  EXPECT_EQ(unmapped.operators, 11);

  // A glyph showing its own font draws nothing of it (pdfium draws no Type3 font inside its own
  // glyphs, glyph inside glyph): each of the three glyphs the page shows is drawn once.
  const PelDrawingCost itself = measure(type3_document("a", "BT /T3 1 Tf (aaaa) Tj ET", ""));
  EXPECT_TRUE(itself.within_budget);
  EXPECT_EQ(itself.forms_drawn, 3);
  // Through a form the glyph is drawn again, as pdfium does: once at each turn, its depth ends it
  // (three chains, one per glyph the page shows); twice at each turn, it runs out of budget.
  const PelDrawingCost once = measure(type3_document("a", "/Fm Do", "a"));
  EXPECT_TRUE(once.within_budget);
  EXPECT_EQ(once.forms_drawn, 3 * kXObjectMaxNesting);
  EXPECT_FALSE(measure(type3_document("a", "/Fm Do /Fm Do", "aa")).within_budget);
}

TEST(PageDrawingBudget, OperatorsPastThePageBudget) {
  // A form of 2^12 operators drawn 2^13 times.
  std::string body;
  for (int i = 0; i < 4096; ++i) body += "n ";
  std::vector<std::string> forms = {form("", body)};
  std::string draws;
  for (int i = 0; i < 8192; ++i) draws += "/X Do ";
  const PelDrawingCost cost = measure(page_document("<< /XObject << /X 5 0 R >> >>", draws, forms));
  EXPECT_FALSE(cost.within_budget);
  EXPECT_GT(cost.operators, kContentMaxOperatorsPerPage);
  // Every code a text operator shows is work, whatever the font: a form showing 2^16 codes drawn
  // 2^9 times.
  std::string array = "[";
  for (int i = 0; i < 8192; ++i) array += "(AAAAAAA) -1 ";
  std::string draws_512;
  for (int i = 0; i < 512; ++i) draws_512 += "/X Do ";
  const PelDrawingCost shown = measure(page_document(
      "<< /XObject << /X 5 0 R >> >>", draws_512, {form("", "BT " + array + "] TJ ET")}));
  EXPECT_FALSE(shown.within_budget);
  EXPECT_GT(shown.operators, kContentMaxOperatorsPerPage);
  // A form of few operators among a long comment, drawn 300 times: read again each time.
  std::string comment_draws;
  for (int i = 0; i < 300; ++i) comment_draws += "/X Do ";
  const PelDrawingCost long_form =
      measure(page_document("<< /XObject << /X 5 0 R >> >>", comment_draws,
                            {form("", "n %" + std::string(size_t{1} << 20, 'x') + "\nn")}));
  EXPECT_FALSE(long_form.within_budget);
  EXPECT_GT(long_form.content_bytes, kContentMaxBytesPerPage);
  EXPECT_TRUE(measure_page_drawing(*PelPdfDocument::open_from_bytes({}), 0).within_budget);
}

// pdfium copies the open marked-content sequences at each one it opens: nested deeply, the copies
// took gigabytes for a page of a few hundred kilobytes.
TEST(PageDrawingBudget, NestedMarkedContentCountsTheCopiesOfItsSequences) {
  auto nested = [](int depth, const std::string& inside) {
    std::string content;
    for (int i = 0; i < depth; ++i) content += "/P BMC ";
    return content + inside;
  };
  // Three operators and the sequences 1 + 2 + 3 opened inside one another.
  const PelDrawingCost three = measure(page_document("<< >>", nested(3, ""), {}));
  EXPECT_TRUE(three.within_budget);
  EXPECT_EQ(three.operators, 3 + 6);
  // Closed sequences are not copied again.
  EXPECT_EQ(measure(page_document("<< >>", "/P BMC EMC /P <<>> BDC EMC EMC /P BMC", {})).operators,
            6 + 3);
  EXPECT_FALSE(measure(page_document("<< >>", nested(40000, "0 0 1 1 re f"), {})).within_budget);
  // A form opening one sequence, drawn 2^14 times inside 2^10 open ones: each of its copies holds
  // those the page has open.
  std::string draws;
  for (int i = 0; i < 16384; ++i) draws += "/X Do ";
  EXPECT_FALSE(measure(page_document("<< /XObject << /X 5 0 R >> >>", nested(1024, draws),
                                     {form("", "/P BMC EMC")}))
                   .within_budget);
  EXPECT_TRUE(measure(page_document("<< /XObject << /X 5 0 R >> >>", nested(16, draws),
                                    {form("", "/P BMC EMC")}))
                  .within_budget);
}

namespace {

std::string tiling_pattern(const std::string& step, const std::string& cell,
                           const std::string& resources = "<< >>") {
  return PelTest::stream_object("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                "/BBox [0 0 10 10] " + step + " /Resources " + resources,
                                cell);
}

std::string mask_state(int group) {
  return "<< /SMask << /S /Luminosity /G " + std::to_string(group) + " 0 R >> >>";
}

}  // namespace

// A tiling pattern's cell is drawn for every tile of every area painted with it, a soft mask's
// group for every object painted under it; a shading pattern and a mask of /None draw no content.
TEST(PageDrawingBudget, PatternCellsAndMaskGroupsAreDrawnForWhatTheyPaint) {
  const std::string resources =
      "<< /Pattern << /P 5 0 R /S 7 0 R >> /ExtGState << /M << /SMask << /S /Luminosity /G 6 0 R "
      ">> >> /N << /SMask /None >> >> >>";
  const std::vector<std::string> objects = {
      tiling_pattern("/XStep 10 /YStep 10", "0 0 5 5 re f"),
      form("/Resources << >>", "0 0 1 1 re f 0 0 2 2 re f"),
      "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >>"};
  const auto cost = [&](const std::string& content) {
    return measure(page_document(resources, content, objects));
  };
  const PelDrawingCost plain = cost("0 0 9 9 re f");
  // A 9-point square meets 2 x 2 cells of 10 points, each drawn as its two operators.
  const PelDrawingCost filled = cost("/Pattern cs /P scn 0 0 9 9 re f");
  EXPECT_TRUE(filled.within_budget);
  EXPECT_EQ(filled.forms_drawn, 1);
  EXPECT_EQ(filled.operators - plain.operators, 2 + 4 * 2);
  // The whole page: 12 x 12 cells (one more on each side: cells reach in from beyond an edge).
  EXPECT_EQ(cost("/Pattern cs /P scn 0 0 100 100 re f").operators - plain.operators, 2 + 144 * 2);
  // Colours that are no pattern, a shading pattern and a mask of /None paint no cell or group.
  EXPECT_EQ(cost("/Pattern cs /P scn 0 g /M gs /N gs /S scn 0 0 9 9 re f").forms_drawn, 0);
  // Three objects under the mask: its group three times.
  const PelDrawingCost masked = cost("/M gs 0 0 9 9 re f 0 0 9 9 re S /P sh");
  EXPECT_EQ(masked.forms_drawn, 1);
  EXPECT_EQ(masked.operators, 6 + 3 * 4);
}

TEST(PageDrawingBudget, TinyStepsAndTilesBeyondTheBudgetAreRefused) {
  const auto page = [](const std::string& step, const std::string& content) {
    return measure(page_document("<< /Pattern << /P 5 0 R >> >>", "/Pattern cs /P scn " + content,
                                 {tiling_pattern(step, "0 0 1 1 re f")}));
  };
  EXPECT_TRUE(page("/XStep 1 /YStep 1", "0 0 100 100 re f").within_budget);
  EXPECT_FALSE(page("/XStep 0.001 /YStep 0.001", "0 0 100 100 re f").within_budget);
  // The same step over a small area, or outside the page, stays within.
  EXPECT_TRUE(page("/XStep 0.001 /YStep 0.001", "10 10 0.5 0.5 re f").within_budget);
  EXPECT_TRUE(page("/XStep 0.001 /YStep 0.001", "200 200 50 50 re f").within_budget);
  // A form drawn scaled down lays out the patterns it names in its own space: smaller cells.
  const std::string named = "<< /Pattern << /P 5 0 R >> /XObject << /Fm 6 0 R >> >>";
  const auto scaled_form = [&](const std::string& scale) {
    return measure(page_document(named, scale + " 0 0 " + scale + " 0 0 cm /Fm Do",
                                 {tiling_pattern("/XStep 1 /YStep 1", "0 0 1 1 re f"),
                                  form("/Resources " + named,
                                       "/Pattern cs /P scn 0 0 100000 100000 re f")}));
  };
  EXPECT_TRUE(scaled_form("1").within_budget);
  EXPECT_FALSE(scaled_form("0.001").within_budget);
  EXPECT_TRUE(page("/XStep 0 /YStep 1", "0 0 100 100 re f").within_budget);  // drawn by none
  // Text filled with the pattern fills every glyph.
  EXPECT_FALSE(measure(page_document(
                   "<< /Pattern << /P 5 0 R >> /Font << /F 6 0 R >> >>",
                   "/Pattern cs /P scn BT /F 50 Tf (" + std::string(2000, 'a') + ") Tj ET",
                   {tiling_pattern("/XStep 0.1 /YStep 0.1", "0 0 1 1 re f"),
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}))
                   .within_budget);
}

// A renderer drawing a pattern or a mask inside itself would not end; one nest of them past a
// depth holds a page-sized bitmap at each level.
TEST(PageDrawingBudget, PatternsAndMasksInsideThemselvesAreRefused) {
  EXPECT_FALSE(measure(page_document("<< /ExtGState << /G 5 0 R >> >>", "/G gs 0 0 1 1 re f",
                                     {mask_state(6),
                                      form("/Resources << /ExtGState << /G 5 0 R >> >>",
                                           "/G gs 0 0 1 1 re f")}))
                   .within_budget);
  const std::string uses_pattern = "<< /Pattern << /P 5 0 R >> /XObject << /Fm 6 0 R >> >>";
  EXPECT_FALSE(measure(page_document(uses_pattern, "/Pattern cs /P scn 0 0 9 9 re f",
                                     {tiling_pattern("/XStep 10 /YStep 10", "/Fm Do", uses_pattern),
                                      form("/Resources " + uses_pattern,
                                           "/Pattern cs /P scn 0 0 9 9 re f")}))
                   .within_budget);
  // Masks whose groups set the next mask.
  const auto nest = [](int depth) {
    std::vector<std::string> objects;
    for (int level = 0; level < depth; ++level) {
      const int state = 5 + 2 * level;
      objects.push_back(mask_state(state + 1));
      objects.push_back(form("/Resources << /ExtGState << /G " + std::to_string(state + 2) +
                                 " 0 R >> >>",
                             level + 1 < depth ? "/G gs 0 0 1 1 re f" : "0 0 1 1 re f"));
    }
    return measure(page_document("<< /ExtGState << /G 5 0 R >> >>", "/G gs 0 0 1 1 re f",
                                 objects));
  };
  EXPECT_TRUE(nest(3).within_budget);
  EXPECT_EQ(nest(3).forms_drawn, 3);
  EXPECT_FALSE(nest(kDrawingMaxPaintedNesting + 1).within_budget);
}

// Each text object that clips adds its glyphs to the clip, which the renderer copies whole.
TEST(PageDrawingBudget, ClipsCopiedInsideNestedSavesAreCounted) {
  const auto clips = [](int depth) {
    std::string content;
    for (int i = 0; i < depth; ++i) content += "q BT 7 Tr /F 9 Tf (" + std::string(50, 'w') + ") Tj ET\n";
    return measure(page_document("<< /Font << /F 5 0 R >> >>", content,
                                 {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  };
  EXPECT_TRUE(clips(10).within_budget);
  EXPECT_FALSE(clips(3000).within_budget);
  // Every object drawn inside a text clip is clipped to each of its glyphs.
  const auto painted_in_clip = [](size_t glyphs) {
    std::string paths;
    for (int i = 0; i < 20000; ++i) paths += "0 0 1 1 re f\n";
    return measure(page_document(
        "<< /Font << /F 5 0 R >> >>",
        "BT 7 Tr /F 9 Tf (" + std::string(glyphs, 'w') + ") Tj ET " + paths,
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  };
  EXPECT_TRUE(painted_in_clip(10).within_budget);
  EXPECT_FALSE(painted_in_clip(1000).within_budget);
}

// pdfium draws the annotations' appearances with the page.
TEST(PageDrawingBudget, AnnotationAppearancesAreDrawn) {
  const auto annotated = [](const std::string& appearance, const std::vector<std::string>& forms) {
    std::vector<std::string> objects = {
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP " + appearance + " >>"};
    objects.insert(objects.end(), forms.begin(), forms.end());
    std::string pdf = page_document("<< >>", "0 0 1 1 re f", objects);
    const std::string page = "/Contents 4 0 R";
    pdf.replace(pdf.find(page), page.size(), page + " /Annots [5 0 R]");
    return measure(pdf);
  };
  EXPECT_EQ(annotated("<< /N 6 0 R >>", {form("", "0 0 1 1 re f")}).forms_drawn, 1);
  EXPECT_EQ(annotated("<< /N << /On 6 0 R >> >> /AS /On", {form("", "0 0 1 1 re f")}).forms_drawn,
            1);
  EXPECT_EQ(annotated("<< /N << /On 6 0 R >> >> /AS /Off", {form("", "0 0 1 1 re f")}).forms_drawn,
            0);
  // Each form draws the next twice: 2^30 drawings.
  std::vector<std::string> chain;
  for (int level = 0; level < 30; ++level)
    chain.push_back(form("/Resources << /XObject << /X " + std::to_string(7 + level) + " 0 R >> >>",
                         "/X Do /X Do"));
  chain.push_back(form("", "0 0 1 1 re f"));
  EXPECT_FALSE(annotated("<< /N 6 0 R >>", chain).within_budget);
}

// Listing a page's drawings or editing it loads the page: pdfium parses the page and the forms it
// draws, each where it is drawn, and draws no pattern, mask, glyph or appearance.
TEST(PageDrawingBudget, LoadingCountsWhatThePageLoadParses) {
  const auto both = [](const std::string& pdf) {
    const auto document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(pdf));
    return std::pair{measure_page_drawing(*document, 0, PelDrawingWork::drawing),
                     measure_page_drawing(*document, 0, PelDrawingWork::loading)};
  };
  const auto [tiled, tiled_load] =
      both(page_document("<< /Pattern << /P 5 0 R >> >>", "/Pattern cs /P scn 0 0 100 100 re f",
                         {tiling_pattern("/XStep 0.001 /YStep 0.001", "0 0 1 1 re f")}));
  EXPECT_FALSE(tiled.within_budget);
  EXPECT_TRUE(tiled_load.within_budget);
  EXPECT_EQ(tiled_load.operators, 4);
  // A glyph drawing a form that shows the glyph twice, twice: drawing it does not end; loading
  // parses the glyph once (for its width), with the form it draws at each place.
  const auto [glyphs, glyphs_load] = both(type3_document("a", "/Fm Do /Fm Do", "aa"));
  EXPECT_FALSE(glyphs.within_budget);
  EXPECT_TRUE(glyphs_load.within_budget);
  EXPECT_EQ(glyphs_load.forms_drawn, 3);
  // A web of forms is parsed as it is drawn: both run out.
  const auto [web, web_load] = both(form_chain(24, 2));
  EXPECT_FALSE(web.within_budget);
  EXPECT_FALSE(web_load.within_budget);
}

namespace {

std::string gray_image(int width, int height, const std::string& extra = "") {
  return PelTest::stream_object("/Type /XObject /Subtype /Image /Width " +
                                    std::to_string(width) + " /Height " +
                                    std::to_string(height) +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 8 " + extra,
                                std::string(16, '\x80'));
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace

// The renderer reads every sample of an image each time it draws it.
TEST(PageDrawingBudget, ImageSamplesAreCountedAtEveryDrawing) {
  const std::string images = "<< /XObject << /Im 5 0 R >> >>";
  const auto drawn = [&](int times, const std::string& extra = "") {
    return measure(page_document(images, repeated("/Im Do ", times),
                                 {gray_image(8192, 8192, extra), gray_image(8192, 8192)}));
  };
  const PelDrawingCost once = drawn(1);
  EXPECT_TRUE(once.within_budget);
  EXPECT_EQ(once.operators, 1 + 8192 * 8192 / kDrawingFineStepsPerOperator);
  EXPECT_FALSE(drawn(200).within_budget);
  // Its soft mask is read with it.
  EXPECT_EQ(drawn(1, "/SMask 6 0 R").operators, 1 + 2 * 8192 * 8192 / kDrawingFineStepsPerOperator);
  // An inline image, as often from inside a form.
  const std::string inline_image = "BI /W 8192 /H 8192 /CS /G /BPC 8 /F /Fl ID xxxx EI ";
  const auto inline_drawn = [&](int times) {
    return measure(page_document("<< /XObject << /X 5 0 R >> >>", repeated("/X Do ", times),
                                 {form("", inline_image)}));
  };
  EXPECT_TRUE(inline_drawn(1).within_budget);
  EXPECT_FALSE(inline_drawn(200).within_budget);
  // Loading the page decodes none.
  const auto document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(
      page_document(images, repeated("/Im Do ", 200), {gray_image(8192, 8192)})));
  EXPECT_TRUE(measure_page_drawing(*document, 0, PelDrawingWork::loading).within_budget);
}

// A function-based shading evaluates its function at every device pixel it covers; an axial one
// at a fixed number of samples per drawing. A PostScript function costs a step per token.
TEST(PageDrawingBudget, ShadingFunctionsAreCountedPerPixelOrPerSample) {
  const auto postscript = [](int tokens) {
    return PelTest::stream_object("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]",
                                  "{ " + repeated("pop ", tokens - 1) + "0 }");
  };
  const auto shaded = [&](const std::string& shading, int tokens, const std::string& content) {
    return measure(page_document("<< /Shading << /Sh 5 0 R >> >>", content,
                                 {"<< " + shading + " /ColorSpace /DeviceGray /Function 6 0 R >>",
                                  postscript(tokens)}));
  };
  // Over the whole page of 100 x 100 units: 10^4 pixels at scale 1, each taking 1000 steps.
  const PelDrawingCost function_based = shaded("/ShadingType 1 /Domain [0 100 0 100]", 1000, "/Sh sh");
  EXPECT_TRUE(function_based.within_budget);
  EXPECT_DOUBLE_EQ(function_based.area_steps, 100.0 * 100.0 * 1000.0);
  EXPECT_TRUE(render_within_budget(function_based, 1.0f));
  EXPECT_FALSE(render_within_budget(function_based, 30.0f));
  // Its domain limits what it covers.
  EXPECT_DOUBLE_EQ(shaded("/ShadingType 1 /Domain [0 10 0 10]", 1000, "/Sh sh").area_steps,
                   10.0 * 10.0 * 1000.0);
  // An axial shading: 256 evaluations per drawing, drawn 2^12 times.
  const PelDrawingCost axial =
      shaded("/ShadingType 2 /Coords [0 0 1 0]", 100000, repeated("/Sh sh ", 4096));
  EXPECT_FALSE(axial.within_budget);
  EXPECT_TRUE(shaded("/ShadingType 2 /Coords [0 0 1 0]", 100, repeated("/Sh sh ", 4096))
                  .within_budget);
}
