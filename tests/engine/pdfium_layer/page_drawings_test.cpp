#include "pdfium_layer/page_drawings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "extract/path_paint_patterns.h"
#include "pdf/document.h"
#include "pdfium_layer/pdfium_handles.h"
#include "pdfium_layer/pdfium_startup.h"
#include "tests/engine/pdfium_layer/fixture_pdf.h"

using namespace PelPdfium;
using namespace PelPdfiumTest;

namespace {

std::vector<DrawingRecord> drawings_of(const std::string& content, int page_index = 0) {
  const std::string pdf = simple_pdf({content});
  return load_page_drawings("<memory>", as_bytes(pdf), page_index);
}

std::array<float, 6> point(float x, float y) { return {x, y, 0, 0, 0, 0}; }

void expect_items(const std::vector<PathItem>& items,
                  const std::vector<std::pair<int32_t, std::array<float, 6>>>& expected) {
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].cmd, expected[i].first);
    for (size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(items[i].pts[k], expected[i].second[k]);
  }
}

const std::vector<std::pair<int32_t, std::array<float, 6>>> kRectangleItems = {
    {kPathMoveTo, point(100, 192)}, {kPathLineTo, point(150, 192)},
    {kPathLineTo, point(150, 152)}, {kPathLineTo, point(100, 152)},
    {kPathLineTo, point(100, 192)}, {kPathClose, {}}};

}  // namespace

TEST(PageDrawings, FilledAndStrokedRectangleGivesFillThenStroke) {
  const auto records = drawings_of("1 0 0 rg 0 0 0 RG 2 w 100 600 50 40 re B\n");
  ASSERT_EQ(records.size(), 2u);
  const DrawingRecord& fill = records[0];
  const DrawingRecord& stroke = records[1];
  EXPECT_EQ(fill.type, "fill");
  EXPECT_EQ(fill.fill.components, (std::vector<float>{1, 0, 0}));
  EXPECT_EQ(fill.fill.alpha, 1.0f);
  EXPECT_TRUE(fill.stroke.components.empty());
  EXPECT_EQ(fill.stroke.alpha, 1.0f);
  EXPECT_EQ(stroke.type, "stroke");
  EXPECT_EQ(stroke.stroke.components, (std::vector<float>{0, 0, 0}));
  EXPECT_TRUE(stroke.fill.components.empty());
  EXPECT_EQ(stroke.style.line_width, 2.0f);
  EXPECT_EQ(stroke.style.miter_limit, 10.0f);
  for (const DrawingRecord& record : records) {
    expect_items(record.items, kRectangleItems);
    EXPECT_EQ(record.ctm, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
    // Bounds grow by half the line width; y measured from the top of the page.
    EXPECT_EQ(record.clip, (std::array<float, 4>{98, 150, 152, 194}));
  }
}

TEST(PageDrawings, CurveKeepsItsPointsInOrder) {
  const auto records = drawings_of("10 700 m 20 710 30 720 40 700 c S\n");
  ASSERT_EQ(records.size(), 1u);
  expect_items(records[0].items,
               {{kPathMoveTo, point(10, 92)}, {kPathCurveTo, {20, 82, 30, 72, 40, 92}}});
}

TEST(PageDrawings, DashedLineCarriesCapJoinAndDashes) {
  const auto records = drawings_of("[6 3] 2 d 1 J 2 j 3 w 10 500 m 200 500 l S\n");
  ASSERT_EQ(records.size(), 1u);
  const StrokeStyle& style = records[0].style;
  EXPECT_EQ(style.line_width, 3.0f);
  EXPECT_EQ(style.start_cap, 1);
  EXPECT_EQ(style.dash_cap, 1);
  EXPECT_EQ(style.end_cap, 1);
  EXPECT_EQ(style.line_join, 2);
  EXPECT_EQ(style.dash_phase, 2.0f);
  ASSERT_TRUE(style.dashes);
  EXPECT_EQ(*style.dashes, (std::vector<float>{6, 3}));
  EXPECT_EQ(style.miter_limit, 10.0f);
  expect_items(records[0].items, {{kPathMoveTo, point(10, 292)}, {kPathLineTo, point(200, 292)}});
}

// Points come out in page space: the object's matrix applies before y is flipped, and the
// matrix itself is reported as well.
TEST(PageDrawings, PathUnderMatrixGivesPagePoints) {
  const auto records = drawings_of("q 2 0 0 2 50 100 cm 0 0 1 rg 0 0 10 10 re f Q\n");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ctm, (std::array<float, 6>{2, 0, 0, 2, 50, 100}));
  expect_items(records[0].items,
               {{kPathMoveTo, point(50, 692)}, {kPathLineTo, point(70, 692)},
                {kPathLineTo, point(70, 672)}, {kPathLineTo, point(50, 672)},
                {kPathLineTo, point(50, 692)}, {kPathClose, {}}});
  EXPECT_EQ(records[0].clip, (std::array<float, 4>{50, 672, 70, 692}));
}

TEST(PageDrawings, OnlyVisiblePathsGiveRecords) {
  const char* contents[] = {
      "BT /F1 12 Tf 100 100 Td (Hello) Tj ET q 20 0 0 20 300 300 cm /Im1 Do Q\n",
      "/Clear gs 1 0 0 rg 10 10 20 20 re f\n",  // fill alpha 0
      "10 10 m 50 50 l n\n",                    // neither filled nor stroked
  };
  for (const char* content : contents) EXPECT_TRUE(drawings_of(content).empty()) << content;
}

TEST(PageDrawings, MissingDocumentOrPageGivesNothing) {
  const std::string line = "10 500 m 200 500 l S\n";
  EXPECT_EQ(drawings_of(line, 0).size(), 1u);
  EXPECT_TRUE(drawings_of(line, 1).empty());
  EXPECT_TRUE(drawings_of(line, -1).empty());
  EXPECT_TRUE(load_page_drawings("/nonexistent/file.pdf", {}, 0).empty());
  EXPECT_TRUE(extract_page_drawings(nullptr).records.empty());
}

// A document from bytes is read from its bytes, never from a file named "<memory>".
TEST(PageDrawings, BytesAreReadNotAFileNamedLikeThePath) {
  ScratchDir dir;
  write_file(dir.file("<memory>"), simple_pdf({"10 500 m 200 500 l S 10 400 m 200 400 l S\n"}));
  const std::string pdf = simple_pdf({"10 500 m 200 500 l S\n"});
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  const auto from_bytes = load_page_drawings("<memory>", as_bytes(pdf), 0);
  const auto from_no_bytes = load_page_drawings("<memory>", {}, 0);
  std::filesystem::current_path(previous);
  EXPECT_EQ(from_bytes.size(), 1u);
  EXPECT_TRUE(from_no_bytes.empty());

  const std::string path = dir.file("page.pdf");
  write_file(path, pdf);
  EXPECT_EQ(load_page_drawings(path, {}, 0).size(), 1u);
}

TEST(PageDrawings, ColourComponentsAreFractionsOf255) {
  const DrawingColor color = rgba_to_drawing_color(255, 51, 0, 128);
  EXPECT_EQ(color.components, (std::vector<float>{1.0f, 0.2f, 0.0f}));
  EXPECT_EQ(color.alpha, 128.0f / 255.0f);
}

// Strokes under equal dash arrays share one array, set by one operator or by several; another
// array stays apart, and a stroke without dashes has none.
TEST(PageDrawings, StrokesShareEqualDashArrays) {
  const auto records = drawings_of(
      "[1 2 3] 0 d 0 0 m 9 9 l S 0 9 m 9 0 l S [4 5] 0 d 1 1 m 5 5 l S "
      "[1 2 3] 1 d 2 2 m 6 6 l S [] 0 d 3 3 m 7 7 l S\n");
  ASSERT_EQ(records.size(), 5u);
  ASSERT_TRUE(records[0].style.dashes);
  EXPECT_EQ(records[0].style.dashes, records[1].style.dashes);
  EXPECT_EQ(records[0].style.dashes, records[3].style.dashes);
  EXPECT_EQ(records[3].style.dash_phase, 1.0f);
  ASSERT_TRUE(records[2].style.dashes);
  EXPECT_EQ(*records[2].style.dashes, (std::vector<float>{4, 5}));
  EXPECT_FALSE(records[4].style.dashes);
}

// A display matrix maps points and bounds; the object matrix stays as pdfium gives it.
TEST(PageDrawings, DisplayMatrixMapsPointsAndBounds) {
  const std::vector<std::string> contents{"q 1 0 0 1 10 20 cm 0 0 1 rg 0 0 30 10 re f Q\n"};
  const std::string pdf = simple_pdf(contents);
  HeldPdfiumDocument held("<memory>", as_bytes(pdf));
  // A quarter turn: x' = y, y' = x.
  const PageDrawings drawings = load_page_drawings(held, 0, DisplayMatrix{0, 1, 1, 0, 0, 0});
  ASSERT_TRUE(drawings.within_budget);
  ASSERT_EQ(drawings.records.size(), 1u);
  const DrawingRecord& record = drawings.records[0];
  EXPECT_EQ(record.ctm, (std::array<float, 6>{1, 0, 0, 1, 10, 20}));
  EXPECT_EQ(record.clip, (std::array<float, 4>{20, 10, 30, 40}));
  expect_items(record.items,
               {{kPathMoveTo, point(20, 10)}, {kPathLineTo, point(20, 40)},
                {kPathLineTo, point(30, 40)}, {kPathLineTo, point(30, 10)},
                {kPathLineTo, point(20, 10)}, {kPathClose, {}}});
  // The held document serves later calls without loading again.
  EXPECT_EQ(load_page_drawings(held, 0, std::nullopt).records.size(), 1u);
  EXPECT_NE(held.document, nullptr);
}

namespace {

int pdfium_path_objects(const std::string& pdf) {
  const auto lock = lock_pdfium();
  if (!ensure_pdfium_started()) return -1;
  PdfiumDocument document = open_document_from_source("<memory>", as_bytes(pdf));
  PdfiumPage page(document ? fpdf().FPDF_LoadPage(document.get(), 0) : nullptr);
  if (!page) return -1;
  int paths = 0;
  for (int index = 0; index < fpdf().FPDFPage_CountObjects(page.get()); ++index) {
    if (fpdf().FPDFPageObj_GetType(fpdf().FPDFPage_GetObject(page.get(), index)) ==
        FPDF_PAGEOBJ_PATH) {
      ++paths;
    }
  }
  return paths;
}

}  // namespace

// The pattern flags of a page's paths are matched to pdfium's path objects by their order: the
// engine's scan must make a path object exactly where pdfium does.
TEST(PageDrawings, PathPaintScanCountsThePathObjectsPdfiumMakes) {
  const char* contents[] = {
      "0 0 m S",                                  // one point
      "1 1 l S",                                  // no move first
      "0 0 m 1 1 l S 0 0 m 1 1 l n",              // painted, then ended unpainted
      "0 0 m 0 0 m 1 1 l f 3 3 m 4 4 m S",        // a move replacing a move
      "0 0 m h 1 1 m S",                          // a closed move is kept
      "0 0 m 1 1 l 2 2 m S",                      // a trailing move
      "1 1 re f 0 0 m 1 l S",                     // operand counts: checked, then not in a path
      "0 0 10 10 re 5 5 m S 0 0 m 1 1 l W n 0 0 m 2 2 l B*",
      "q 0 0 m Q 1 1 l S 0 0 m BT ET 1 1 l s",    // the path outlives q, Q and text objects
      "0 0 m 1 1 l BI /W 1 /H 1 /BPC 8 /CS /G ID \x01 EI S",
      "0 0 m 1 1 2 2 3 3 c b 5 5 m 1 1 2 2 v 3 3 4 4 y F",
      "/Clear gs 0 0 m 5 5 l f* /Pattern cs 0 0 5 5 re f",
  };
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    const std::string pdf = simple_pdf({content});
    const auto document = PelExtract::PelPdfDocument::open_from_bytes(
        std::vector<uint8_t>(pdf.begin(), pdf.end()));
    const int made = pdfium_path_objects(pdf);
    ASSERT_GE(made, 0);
    EXPECT_EQ(PelExtract::page_path_paints(*document, 0).paths.size(), static_cast<size_t>(made));
  }
}

// The module marks the pattern paints on what a worker read, from its own scan of the content:
// by path object while the scan counts the objects pdfium made, else by pdfium's placeholder
// colours on a page that selects a pattern somewhere, else not at all.
TEST(PageDrawings, PathPaintsMarkPatternPaintsByPathOrByPlaceholder) {
  const DrawingColor white = rgba_to_drawing_color(255, 255, 255, 255);
  const DrawingColor grey = rgba_to_drawing_color(191, 191, 191, 255);
  const DrawingColor red = rgba_to_drawing_color(255, 0, 0, 255);
  auto record = [](const char* type, int32_t path, DrawingColor color) {
    DrawingRecord made;
    made.type = type;
    made.path_index = path;
    (made.type == "fill" ? made.fill : made.stroke) = std::move(color);
    return made;
  };
  auto drawings_read = [&] {
    PageDrawings read;
    read.path_count = 3;
    read.records = {record("fill", 0, white), record("stroke", 0, red), record("fill", 1, grey),
                    record("stroke", 2, white)};
    return read;
  };
  using Paint = PelExtract::PelPathPaint;
  struct Case {
    const char* name;
    PelExtract::PelPagePathPaints paints;
    std::vector<bool> patterned;  // per record
  };
  const Case cases[] = {
      {"by path", {{Paint{false, true}, Paint{true, false}, Paint{false, false}}, true},
       {false, true, true, false}},
      {"by placeholder", {{Paint{true, true}}, true}, {true, false, true, true}},
      {"no pattern selected", {{Paint{true, true}}, false}, {false, false, false, false}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    PageDrawings drawings = drawings_read();
    apply_path_paints(drawings, one.paints);
    for (size_t i = 0; i < drawings.records.size(); ++i) {
      SCOPED_TRACE(i);
      const DrawingRecord& marked = drawings.records[i];
      const DrawingColor& color = marked.type == "fill" ? marked.fill : marked.stroke;
      EXPECT_EQ(color.pattern, one.patterned[i]);
      EXPECT_EQ(color.components.empty(), one.patterned[i]);
      EXPECT_EQ(color.alpha, 1.0f);
    }
  }
}
