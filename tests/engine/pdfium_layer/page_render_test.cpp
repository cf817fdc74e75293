/*
 * Exercises the page rasteriser through render_page_to_bytes and render_page_into, mostly on
 * one-page documents built by simple_pdf. The checks cover bitmap sizes at each scale, the colours
 * around one known rectangle, clip windows compared pixel for pixel against the full render,
 * refused arguments, load error codes, a held document reused across calls, the choice between
 * bytes and path, agreement with pdftoppm, and caller-supplied target memory and rotation.
 * render_bytes gathers each call's success flag, bitmap and error text into one RenderOutcome, and
 * pixel reads 4-byte RGBA samples through the bitmap's stride.
 */
#include "pdfium_layer/page_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "tests/engine/pdfium_layer/fixture_pdf.h"

using PelPdfium::render_page_into;
using PelPdfium::render_page_to_bytes;
using PelPdfium::RenderClip;
using PelPdfium::RenderedBitmap;
using namespace PelPdfiumTest;

namespace {

// A red rectangle x 100..150, y 600..640 in user space: rows 152..192 from the top.
const std::string kRedRectangle = "1 0 0 rg 100 600 50 40 re f\n";
// Same geometry as the red rectangle, so a blue pixel at (125, 170) shows which page or which
// source was rendered.
const std::string kBlueRectangle = "0 0 1 rg 100 600 50 40 re f\n";

// Result of one render call; error holds the text written on failure.
struct RenderOutcome {
  bool ok = false;
  RenderedBitmap bitmap;
  std::string error;
};

// Renders from in-memory bytes under the path "<memory>", defaulting to page 0, scale 1 and no
// clip.
RenderOutcome render_bytes(const std::string& pdf, int page_index = 0, float scale = 1.0f,
                           std::optional<RenderClip> clip = std::nullopt) {
  RenderOutcome outcome;
  outcome.ok = render_page_to_bytes("<memory>", as_bytes(pdf), page_index, scale, clip,
                                    outcome.bitmap, &outcome.error);
  return outcome;
}

// Indexes row y by stride and column x by 4 bytes, so x and y must lie inside the bitmap's width
// and height.
std::array<uint8_t, 4> pixel(const RenderedBitmap& bitmap, int x, int y) {
  const uint8_t* p = bitmap.samples.data() + static_cast<size_t>(bitmap.stride) * y + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

using Rgba = std::array<uint8_t, 4>;
// Alpha is 255 in every expected colour, so the page background is expected to be opaque white.
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

}  // namespace

TEST(PageRender, SizeFollowsScaleWithPackedRows) {
  const std::string pdf = simple_pdf({kRedRectangle});
  struct Case {
    float scale;
    int width, height;
  };
  // A 612 x 792 point page gives one pixel per point at scale 1 and 306 x 396 at scale 0.5. At
  // scale 0.0001 it would be 0.06 x 0.08 pixels, yet the bitmap is still 1 x 1, never empty.
  for (const Case& c : {Case{1.0f, 612, 792}, Case{0.5f, 306, 396}, Case{0.0001f, 1, 1}}) {
    SCOPED_TRACE(c.scale);
    const RenderOutcome r = render_bytes(pdf, 0, c.scale);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bitmap.width, c.width);
    EXPECT_EQ(r.bitmap.height, c.height);
    EXPECT_EQ(r.bitmap.channels, 4);
    // Rows are packed: the stride is exactly width * 4, with no padding.
    EXPECT_EQ(r.bitmap.stride, c.width * 4);
    EXPECT_EQ(r.bitmap.samples.size(), size_t(c.width) * c.height * 4);
  }
}

TEST(PageRender, FilledRectangleOnOpaqueWhite) {
  const RenderOutcome r = render_bytes(simple_pdf({kRedRectangle}));
  ASSERT_TRUE(r.ok) << r.error;
  // (125, 170) lies inside columns 100..150 and rows 152..192, and (101, 153) sits just inside the
  // top-left corner. (125, 150) is two rows above the top edge, so it stays white.
  EXPECT_EQ(pixel(r.bitmap, 125, 170), kRed);
  EXPECT_EQ(pixel(r.bitmap, 101, 153), kRed);
  EXPECT_EQ(pixel(r.bitmap, 125, 150), kWhite);
  EXPECT_EQ(pixel(r.bitmap, 10, 10), kWhite);
  EXPECT_EQ(pixel(r.bitmap, 611, 791), kWhite);

  const RenderOutcome half = render_bytes(simple_pdf({kRedRectangle}), 0, 0.5f);
  ASSERT_TRUE(half.ok);
  // At half scale, (62, 85) corresponds to (124, 170) at full size, inside the rectangle.
  EXPECT_EQ(pixel(half.bitmap, 62, 85), kRed);
}

TEST(PageRender, ClipCutsTheWindowOutOfTheFullRender) {
  const std::string pdf = simple_pdf({kRedRectangle});
  const RenderOutcome full = render_bytes(pdf);
  ASSERT_TRUE(full.ok);
  struct Case {
    RenderClip clip;
    int x, y, width, height;
  };
  // Each clip is in scale-1 pixels from the top left, and x, y give where its window starts in the
  // full render. Reversed corners are ordered: 90..150 by 140..192 gives 60 x 52. Fractional edges
  // widen outward: 90.5..150.5 becomes 90..151 (61 wide). Corners off the page are clamped, so a
  // clip wholly right of or below the page yields zero width or height. An empty clip still yields
  // one pixel.
  const Case cases[] = {
      {{0, 0, 10, 10}, 0, 0, 10, 10},
      {{100, 100, 100, 100}, 100, 100, 1, 1},       // empty clip: one pixel
      {{150, 192, 90, 140}, 90, 140, 60, 52},       // reversed corners
      {{90.5f, 140.2f, 150.5f, 191.7f}, 90, 140, 61, 52},  // widened to whole pixels
      {{-50, -50, 5, 5}, 0, 0, 5, 5},               // clamped onto the page
      {{700, 10, 800, 20}, 612, 10, 0, 10},         // right of the page
      {{10, 900, 20, 1000}, 10, 792, 10, 0},        // below the page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.clip[0] << "," << c.clip[1] << "," << c.clip[2]
                                      << "," << c.clip[3]);
    const RenderOutcome r = render_bytes(pdf, 0, 1.0f, c.clip);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.bitmap.width, c.width);
    ASSERT_EQ(r.bitmap.height, c.height);
    EXPECT_EQ(r.bitmap.stride, c.width * 4);
    ASSERT_EQ(r.bitmap.samples.size(), size_t(c.width) * c.height * 4);
    // Every clipped pixel must equal the full render at the window's offset, so a clip only cuts
    // out a window and does not shift the drawing.
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(pixel(r.bitmap, x, y), pixel(full.bitmap, c.x + x, c.y + y)) << x << "," << y;
  }

  // The clip stays in scale-1 units and is multiplied by the scale: the 50 x 40 window becomes 100
  // x 80 at scale 2, with the rectangle's centre at (50, 40).
  const RenderOutcome scaled = render_bytes(pdf, 0, 2.0f, RenderClip{100, 152, 150, 192});
  ASSERT_TRUE(scaled.ok);
  EXPECT_EQ(scaled.bitmap.width, 100);
  EXPECT_EQ(scaled.bitmap.height, 80);
  EXPECT_EQ(pixel(scaled.bitmap, 50, 40), kRed);
}

// Each refused call must leave the output bitmap reset, whatever it held before.
TEST(PageRender, RefusedArgumentsTouchNothing) {
  const std::string pdf = simple_pdf({kRedRectangle});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int page;
    float scale;
    std::optional<RenderClip> clip;
    const char* error;
  };
  // Zero, negative and minus-infinity scales report "> 0", while NaN and plus infinity report
  // "finite". The size limit is reported with the same message even at scale 3e38, close to the
  // largest float.
  const Case cases[] = {
      {0, 0.0f, std::nullopt, "scale must be > 0"},
      {0, -1.0f, std::nullopt, "scale must be > 0"},
      {0, -inf, std::nullopt, "scale must be > 0"},
      {0, nan, std::nullopt, "scale must be a finite number"},
      {0, inf, std::nullopt, "scale must be a finite number"},
      {0, 1.0f, RenderClip{0, 0, nan, 10}, "clip values must be finite numbers"},
      {0, 1.0f, RenderClip{-inf, 0, 10, 10}, "clip values must be finite numbers"},
      {-1, 1.0f, std::nullopt, "page_index out of range"},
      {1, 1.0f, std::nullopt, "page_index out of range"},
      // 612e6 pixels wide: past the side cap; 12240 x 15840 passes it but not the pixel cap.
      {0, 1e6f, std::nullopt,
       "bitmap size exceeds the pixel limit: scale 1e+06 on a 612 x 792 point page needs more "
       "than 268435456 pixels"},
      {0, 20000.0f, std::nullopt,
       "bitmap size exceeds the pixel limit: scale 20000 on a 612 x 792 point page needs more "
       "than 268435456 pixels"},
      {0, 3e38f, std::nullopt,
       "bitmap size exceeds the pixel limit: scale 3e+38 on a 612 x 792 point page needs more "
       "than 268435456 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RenderedBitmap bitmap;
    // A stale width and stale samples prove that refusal clears the bitmap rather than leaving it
    // untouched.
    bitmap.width = 7;
    bitmap.samples.assign(3, 1);
    std::string error;
    EXPECT_FALSE(render_page_to_bytes("<memory>", as_bytes(pdf), c.page, c.scale, c.clip, bitmap,
                                      &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_EQ(bitmap.stride, 0);
    // After a refusal, channels is still 4 while every size field is zero.
    EXPECT_EQ(bitmap.channels, 4);
    EXPECT_TRUE(bitmap.samples.empty());
  }
}

// pdfium's load error code appears in the message: 2 for a file that cannot be opened, 3 for bytes
// that are not a PDF. Empty bytes with a real path read the file at that path.
TEST(PageRender, LoadFailuresCarryPdfiumsErrorCode) {
  RenderedBitmap bitmap;
  std::string error;
  EXPECT_FALSE(render_page_to_bytes("/nonexistent/file.pdf", {}, 0, 1.0f, std::nullopt, bitmap,
                                    &error));
  EXPECT_EQ(error, "FPDF_LoadDocument failed, error=2");
  const std::string garbage = "not a pdf at all";
  EXPECT_FALSE(render_page_to_bytes("<memory>", as_bytes(garbage), 0, 1.0f, std::nullopt, bitmap,
                                    &error));
  EXPECT_EQ(error, "FPDF_LoadDocument failed, error=3");
}

// A held document is loaded once and serves every later call, pages of any index; a load that
// failed reports the same code on every call without loading again.
TEST(PageRender, HeldDocumentIsLoadedOnceForEveryCall) {
  const std::string pdf = simple_pdf({kRedRectangle, kBlueRectangle});
  PelPdfium::HeldPdfiumDocument held("<memory>", as_bytes(pdf));
  RenderedBitmap first, second, again;
  std::string error;
  ASSERT_TRUE(render_page_to_bytes(held, 0, 1.0f, std::nullopt, first, &error));
  ASSERT_NE(held.document, nullptr);
  // Keeps the document handle so that later calls can be shown to reuse it rather than reload.
  const FPDF_DOCUMENT loaded = held.document.get();
  ASSERT_TRUE(render_page_to_bytes(held, 1, 1.0f, std::nullopt, second, &error));
  ASSERT_TRUE(render_page_to_bytes(held, 0, 1.0f, std::nullopt, again, &error));
  EXPECT_EQ(held.document.get(), loaded);
  EXPECT_EQ(pixel(first, 125, 170), kRed);
  EXPECT_EQ(pixel(second, 125, 170), kBlue);
  EXPECT_EQ(again.samples, first.samples);
  // The document has two pages, so index 2 is refused while the held document stays loaded.
  EXPECT_FALSE(render_page_to_bytes(held, 2, 1.0f, std::nullopt, again, &error));
  EXPECT_EQ(error, "page_index out of range");
  // Released, it is loaded again at the next call.
  PelPdfium::release_held_document(held);
  EXPECT_EQ(held.document, nullptr);
  ASSERT_TRUE(render_page_to_bytes(held, 0, 1.0f, std::nullopt, again, &error));
  EXPECT_EQ(again.samples, first.samples);

  const std::string garbage = "not a pdf at all";
  PelPdfium::HeldPdfiumDocument broken("<memory>", as_bytes(garbage));
  // Both calls must report code 3.
  for (int call = 0; call < 2; ++call) {
    EXPECT_FALSE(render_page_to_bytes(broken, 0, 1.0f, std::nullopt, again, &error));
    EXPECT_EQ(error, "FPDF_LoadDocument failed, error=3");
  }
}

// A document from bytes is rendered from its bytes, never from a file named like its path,
// and one from a path is read again on every call.
TEST(PageRender, SourceIsTheBytesOrTheFileAtCallTime) {
  ScratchDir dir;
  const std::string red = simple_pdf({kRedRectangle});
  const std::string blue = simple_pdf({kBlueRectangle});
  // A blue file named "<memory>" in the working directory would be found if the path were ever
  // opened as a file.
  write_file(dir.file("<memory>"), blue);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  RenderedBitmap from_bytes, from_empty_bytes;
  std::string error;
  const bool bytes_ok =
      render_page_to_bytes("<memory>", as_bytes(red), 0, 1.0f, std::nullopt, from_bytes, &error);
  const bool empty_ok =
      render_page_to_bytes("<memory>", {}, 0, 1.0f, std::nullopt, from_empty_bytes, &error);
  // Restores the working directory before any ASSERT can return early from the test and leave the
  // process inside the scratch folder, which is removed afterwards.
  std::filesystem::current_path(previous);
  ASSERT_TRUE(bytes_ok);
  EXPECT_EQ(pixel(from_bytes, 125, 170), kRed);
  // Empty bytes under "<memory>" fail even though a file of that name exists, so that path is
  // never opened as a file.
  EXPECT_FALSE(empty_ok);

  const std::string path = dir.file("page.pdf");
  write_file(path, red);
  RenderedBitmap first, second;
  ASSERT_TRUE(render_page_to_bytes(path, {}, 0, 1.0f, std::nullopt, first, nullptr));
  // Rewriting the file between calls turns the second render blue, so a path is read again on each
  // call.
  write_file(path, blue);
  ASSERT_TRUE(render_page_to_bytes(path, {}, 0, 1.0f, std::nullopt, second, nullptr));
  EXPECT_EQ(pixel(first, 125, 170), kRed);
  EXPECT_EQ(pixel(second, 125, 170), kBlue);
}

namespace {

// Reads a binary PPM (P6, maxval 255) as written by pdftoppm.
bool read_ppm(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255) return false;
  // Skips the single whitespace byte between maxval and the binary samples.
  in.get();
  rgb.resize(static_cast<size_t>(width) * height * 3);
  // A short file fails the read, so the function returns false rather than leaving part of the
  // buffer unfilled.
  return static_cast<bool>(in.read(reinterpret_cast<char*>(rgb.data()), rgb.size()));
}

}  // namespace

// An independent renderer draws the same page at the same resolution nearly identically.
TEST(PageRender, AgreesWithPdftoppm) {
  // Skipped when pdftoppm is not on the PATH.
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftoppm";
  const std::string content =
      "0.9 0.1 0.1 rg 50 600 200 120 re f\n"
      "0.1 0.6 0.2 rg 0 0 0.8 RG 4 w 300 500 150 150 re B\n"
      "1 0.8 0 RG 6 w 60 300 m 160 450 260 150 360 300 c S\n"
      "q 120 0 0 120 400 100 cm /Im1 Do Q\n"
      "0 g BT /F1 36 Tf 60 200 Td (Rendered by pdfium) Tj ET\n";
  ScratchDir dir;
  const std::string pdf_path = dir.file("page.pdf");
  write_file(pdf_path, simple_pdf({content}));
  // -r 72 gives one pixel per point, matching scale 1, and -singlefile writes poppler.ppm without
  // a page-number suffix.
  const std::string command = "pdftoppm -r 72 -singlefile '" + pdf_path + "' '" +
                              dir.file("poppler") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int width = 0, height = 0;
  std::vector<uint8_t> reference;
  ASSERT_TRUE(read_ppm(dir.file("poppler.ppm"), width, height, reference));

  RenderedBitmap ours;
  ASSERT_TRUE(render_page_to_bytes(pdf_path, {}, 0, 1.0f, std::nullopt, ours, nullptr));
  ASSERT_EQ(ours.width, width);
  ASSERT_EQ(ours.height, height);
  double total = 0;
  // Mean absolute difference over the R, G and B channels only; alpha is not compared. A bound of
  // 2 out of 255 tolerates small differences in anti-aliasing.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        total += std::abs(int(pixel(ours, x, y)[c]) -
                          int(reference[(static_cast<size_t>(y) * width + x) * 3 + c]));
  const double mean = total / (double(width) * height * 3);
  EXPECT_LT(mean, 2.0) << "mean absolute difference " << mean;
  // Stores the measured difference as a test property in gtest's XML output.
  RecordProperty("mean_abs_difference", std::to_string(mean));
}

// The caller's memory takes the pixels when its size is the render's, the result's own samples
// otherwise; a quarter-turn count the caller gives turns the page whatever pdfium reads.
TEST(PageRender, TargetMemoryAndCallersRotation) {
  // On a 300 x 800 page the rectangle covers rows 160..200 from the top, so the clip 90..160 by
  // 140..200 holds it in a 70 x 60 window.
  const std::string pdf = simple_pdf({kRedRectangle}, 300, 800);
  const RenderOutcome plain = render_bytes(pdf, 0, 1.0f, RenderClip{90, 140, 160, 200});
  ASSERT_TRUE(plain.ok);
  PelPdfium::HeldPdfiumDocument held("<memory>", as_bytes(pdf));
  PelPdfium::RenderRequest request;
  request.clip = RenderClip{90, 140, 160, 200};
  // planned_render_size gives the bitmap size before rendering, so the caller can allocate the
  // target memory.
  const std::optional<PelPdfium::RenderSize> size =
      PelPdfium::planned_render_size(request, 300, 800);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 70);
  EXPECT_EQ(size->height, 60);
  std::vector<uint8_t> memory(size_t(size->width) * size->height * 4, 0);
  RenderedBitmap into;
  // When the target's size matches, pixels go into the caller's memory and the result's own
  // samples stay empty.
  ASSERT_TRUE(render_page_into(held, request, {memory.data(), *size}, into, nullptr));
  EXPECT_TRUE(into.in_target);
  EXPECT_TRUE(into.samples.empty());
  EXPECT_EQ(memory, plain.bitmap.samples);

  RenderedBitmap beside;
  // A target with swapped dimensions (60 x 70) is not used; the pixels land in the result's own
  // samples instead.
  ASSERT_TRUE(render_page_into(held, request, {memory.data(), {60, 70}}, beside, nullptr));
  EXPECT_FALSE(beside.in_target);
  EXPECT_EQ(beside.samples, plain.bitmap.samples);

  // A quarter turn clockwise: the page is 800 x 300, the rectangle x 600..640, y 100..150 from
  // the top left.
  request.clip.reset();
  // Turned clockwise, the 300 x 800 page becomes 800 x 300. Row r from the top becomes column 800
  // - r, so rows 160..200 map to columns 600..640, and columns 100..150 map to rows 100..150.
  request.quarter_turns = 1;
  RenderedBitmap turned;
  ASSERT_TRUE(render_page_into(held, request, {}, turned, nullptr));
  EXPECT_EQ(turned.width, 800);
  EXPECT_EQ(turned.height, 300);
  EXPECT_EQ(pixel(turned, 600 + 5, 100 + 5), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  // Five pixels left of column 600 is outside the turned rectangle, so it stays white.
  EXPECT_EQ(pixel(turned, 600 - 5, 100 + 5), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}
