/*
 * Tests turning an image record into a PNG data URI, and sizing image blocks. Raw samples are read
 * as gray, RGB or CMYK from how many bytes each pixel has, with soft masks, palettes and /Decode
 * inversion applied. Unsupported forms and hostile sizes give an empty string. JPEGs are decoded
 * at the size their own header states. Four-component JPEGs are compared against pdftoppm's
 * rendering of a one-image page, and the debug print's lines are checked exactly.
 */
#include "extract/image_block.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/extract/image_test_codecs.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/poppler_run.h"

namespace PelExtract {
namespace {

using Bytes = std::vector<uint8_t>;

// A record whose data the object layer made: samples, the JPEG data before the DCT codec, or
// bytes that become no picture.
PelImageXObject raw_image(int w, int h, Bytes data, PelImageData kind = PelImageData::samples) {
  // 7 is the object id that the debug lines at the end expect to see.
  PelImageXObject image;
  image.obj_id = 7;
  image.width = w;
  image.height = h;
  image.data_kind = kind;
  image.data = std::make_shared<const Bytes>(std::move(data));
  return image;
}

Testing::DecodedPng picture(const PelImageXObject& image) {
  Testing::DecodedPng png;
  // An empty URI means no picture; these checks flag it at the caller's trace.
  std::string uri = image_data_uri(image);
  EXPECT_FALSE(uri.empty());
  EXPECT_TRUE(Testing::decode_png(uri, png));
  return png;
}

TEST(ImageBlockPicture, RawSampleForms) {
  {
    SCOPED_TRACE("2x2 RGB, 12 bytes, three channels");
    // 12 bytes over 4 pixels gives 3 bytes each, which reads as RGB.
    auto png = picture(raw_image(2, 2, Bytes(12, 0x40)));
    EXPECT_EQ(png.channels, 3);
    EXPECT_EQ(png.pixels, Bytes(12, 0x40));
  }
  {
    SCOPED_TRACE("gray with a soft mask gives gray and alpha");
    PelImageXObject image = raw_image(2, 1, {10, 20});
    // One mask byte per pixel, interleaved after each gray sample as alpha.
    image.smask = std::make_shared<const Bytes>(Bytes{200, 100});
    auto png = picture(image);
    EXPECT_EQ(png.channels, 2);
    EXPECT_EQ(png.pixels, (Bytes{10, 200, 20, 100}));
  }
  {
    SCOPED_TRACE("a short soft mask is not used");
    PelImageXObject image = raw_image(2, 1, {1, 2, 3, 4, 5, 6});
    // One mask byte for two pixels is too short, so the mask is dropped and 6 bytes over 2 pixels
    // stay plain RGB.
    image.smask = std::make_shared<const Bytes>(Bytes{9});
    EXPECT_EQ(picture(image).channels, 3);
  }
  {
    SCOPED_TRACE("indexed: red, green, and an index outside the palette is black");
    PelImageXObject image = raw_image(3, 1, {0, 1, 2});
    // Two three-byte palette entries; index 2 has no entry.
    image.indexed_palette = {0xFF, 0, 0, 0, 0xFF, 0};
    auto png = picture(image);
    EXPECT_EQ(png.channels, 3);
    EXPECT_EQ(png.pixels, (Bytes{0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0}));
  }
  {
    SCOPED_TRACE("CMYK without /Decode: normal conversion");
    // 8 bytes over 2 pixels reads as CMYK: no ink gives white, and full black gives black.
    auto png = picture(raw_image(2, 1, {0, 0, 0, 0, 0, 0, 0, 255}));
    EXPECT_EQ(png.pixels, (Bytes{255, 255, 255, 0, 0, 0}));
  }
  {
    SCOPED_TRACE("CMYK with /Decode 1 0 ...: inverted conversion");
    PelImageXObject image = raw_image(2, 1, {0, 0, 0, 0, 255, 128, 0, 255});
    // With /Decode [1 0 ...] each component is inverted before conversion. For example, (255, 128,
    // 0, 255) reads as (0, 127, 255, 0), which gives (255, 128, 0).
    image.decode = {1, 0, 1, 0, 1, 0, 1, 0};
    auto png = picture(image);
    EXPECT_EQ(png.pixels, (Bytes{0, 0, 0, 255, 128, 0}));
  }
}

TEST(ImageBlockPicture, NoPicture) {
  // 8 bytes over 4 pixels is 2 bytes per pixel, which matches no supported layout.
  PelImageXObject two_per_pixel = raw_image(2, 2, Bytes(8, 1));
  // The byte count would fit RGB, but 4 bits per component is refused.
  PelImageXObject four_bits = raw_image(2, 2, Bytes(12, 1));
  four_bits.bits_per_component = 4;
  PelImageXObject no_data = raw_image(1, 1, {});
  no_data.data.reset();
  struct Case {
    const char* what;
    PelImageXObject image;
  };
  const Case cases[] = {
      {"2 bytes per pixel", two_per_pixel},
      {"4 bits per component", four_bits},
      {"JPX data, or a chain that did not decode", raw_image(1, 1, {1}, PelImageData::other)},
      {"zero width", raw_image(0, 2, {1, 2})},
      {"empty data", raw_image(1, 1, {})},
      {"no data", no_data},
      {"bad JPEG", raw_image(1, 1, {0xFF, 0xD8, 0xFF}, PelImageData::jpeg)},
  };
  for (const Case& c : cases) EXPECT_EQ(image_data_uri(c.image), "") << c.what;
}

// Declared sizes that would ask for gigabytes, or more pixels than the data holds, must be
// refused before anything is allocated or read.
TEST(ImageBlockPicture, HostileSizes) {
  struct Case {
    const char* what;
    int w, h;
    size_t bytes;
  };
  const Case cases[] = {
      {"huge square", 2000000000, 2000000000, 3},
      {"product overflows 32 bits", 65536, 65536, 12},
      {"negative width", -4, 4, 48},
      {"negative both", -4, -4, 48},
      {"side beyond cap", 131072, 1, 131072 * 3},
      {"pixels beyond cap", 131071, 131071, 3},
      {"short data", 64, 64, 100},
  };
  // Each size is tried with a soft mask and again with a palette, so that those paths also refuse
  // it.
  for (const Case& c : cases) {
    PelImageXObject image = raw_image(c.w, c.h, Bytes(c.bytes, 7));
    image.smask = std::make_shared<const Bytes>(Bytes(4, 1));
    EXPECT_EQ(image_data_uri(image), "") << c.what;
    image.indexed_palette = {1, 2, 3};
    EXPECT_EQ(image_data_uri(image), "") << c.what;
  }
}

TEST(ImageBlockPicture, JpegDecodedAtItsOwnSize) {
  Bytes rgb;
  for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {200, 30, 30});
  std::string jpeg = Testing::make_jpeg(rgb, 16, 8, 3);
  // The record's 999 x 999 is ignored: size and picture come from the JPEG's own header, 16 x 8.
  PelImageXObject image = raw_image(999, 999, Bytes(jpeg.begin(), jpeg.end()), PelImageData::jpeg);
  int32_t w = 0, h = 0;
  image_block_size(image, w, h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  std::string uri = image_data_uri(image);
  EXPECT_EQ(uri.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  Testing::DecodedPng png;
  ASSERT_TRUE(Testing::decode_png(uri, png));
  EXPECT_EQ(png.width, 16);
  EXPECT_EQ(png.height, 8);
  EXPECT_EQ(png.channels, 3);
  EXPECT_NEAR(png.pixels[0], 200, 4);
  EXPECT_NEAR(png.pixels[1], 30, 4);
}

// Four-component JPEGs (tools/make_cmyk_jpeg.py) as pdftoppm shows them: the samples as stored
// (YCCK turned back into CMYK), read through the image's /Decode, converted as every CMYK image
// is. pdftoppm's CMYK formula is its own, so the mean colours agree within a margin; white and
// black blocks agree exactly.
TEST(ImageBlockPicture, FourComponentJpegsAgreeWithPoppler) {
  struct Case {
    const char* file;
    int width;
    bool inverted_decode;
  };
  const Case cases[] = {
      {"cmyk_adobe_16x8.jpg", 16, false}, {"cmyk_adobe_16x8.jpg", 16, true},
      {"cmyk_ycck_24x8.jpg", 24, false},  {"cmyk_ycck_24x8.jpg", 24, true},
      {"cmyk_plain_24x8.jpg", 24, false}, {"cmyk_plain_24x8.jpg", 24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.inverted_decode ? " with /Decode [1 0 ...]" : ""));
    // JPEG files are read from the test data directory named at build time.
    std::ifstream file(std::string(PELLURA_TEST_DATA_DIR) + "/" + c.file, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(jpeg.empty());
    PelImageXObject image = raw_image(c.width, 8, Bytes(jpeg.begin(), jpeg.end()), PelImageData::jpeg);
    image.color_space = "DeviceCMYK";
    const std::string decode = c.inverted_decode ? "/Decode [1 0 1 0 1 0 1 0]" : "";
    if (c.inverted_decode) image.decode = {1, 0, 1, 0, 1, 0, 1, 0};
    const Testing::DecodedPng png = picture(image);
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.channels, 3);

    PelTest::PdfWriter w;
    w.root = 1;
    w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // A page exactly as large as the image, drawn at its full size, so each sample lands on one
    // rendered pixel.
    w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(c.width) +
                 " 8] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>");
    w.set_stream(4, "", "q " + std::to_string(c.width) + " 0 0 8 0 0 cm /Im Do Q");
    w.set_stream(5, "/Type /XObject /Subtype /Image /Width " + std::to_string(c.width) +
                        " /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceCMYK "
                        "/Filter /DCTDecode " + decode, jpeg);
    const PelTest::RenderedPage rendered = PelTest::render_page(w.build());
    ASSERT_EQ(rendered.width, c.width);

    std::array<int, 3> ours{}, poppler{};
    // Samples the middle of each 8-pixel block on row 4: x = 4, 12, 20, giving 2 or 3 blocks per
    // image.
    for (int x = 4; x < c.width; x += 8) {
      const std::array<uint8_t, 3> theirs = rendered.at(x, 4);
      // Row-major RGB: row 4 starts at 3 × 4 × width bytes, plus 3 bytes per column.
      const uint8_t* mine = &png.pixels[size_t(3 * (4 * c.width + x))];
      for (int k = 0; k < 3; ++k) {
        ours[size_t(k)] += mine[k];
        poppler[size_t(k)] += theirs[size_t(k)];
      }
      const bool white = theirs == std::array<uint8_t, 3>{255, 255, 255};
      const bool black = theirs == std::array<uint8_t, 3>{0, 0, 0};
      // Only pure white and pure black must match exactly; other colours are compared through the
      // means below.
      if (white || black) {
        EXPECT_EQ(Bytes(mine, mine + 3), Bytes(theirs.begin(), theirs.end())) << x;
      }
    }
    // The means are per-block averages, allowed to differ by up to 48 per channel.
    const int blocks = c.width / 8;
    // Full cyan is (0, 255, 255) here and (0, 172, 239) to poppler.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours[size_t(k)] / blocks, poppler[size_t(k)] / blocks, 48) << k;
  }
}

TEST(ImageBlockPicture, JpegHeaderWithHugeSizeIsNotDecoded) {
  Bytes gray(8 * 8, 128);
  std::string jpeg = Testing::make_jpeg(gray, 8, 8, 1);
  // Rewrite the frame header's height and width to 60000 x 60000.
  size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // After the 0xFFC0 marker come a 2-byte length and a 1-byte precision, then height at bytes 5–6
  // and width at 7–8.
  jpeg[sof + 5] = char(0xEA);
  jpeg[sof + 6] = char(0x60);
  jpeg[sof + 7] = char(0xEA);
  jpeg[sof + 8] = char(0x60);
  PelImageXObject image = raw_image(8, 8, Bytes(jpeg.begin(), jpeg.end()), PelImageData::jpeg);
  int32_t w = 0, h = 0;
  image_block_size(image, w, h);
  EXPECT_EQ(w, 8);  // the record's own size
  EXPECT_EQ(image_data_uri(image), "");
}

TEST(ImageBlockPicture, DebugLines) {
  PelImageXObject image = raw_image(1, 1, {0});
  testing::internal::CaptureStdout();
  print_image_debug_lines(image);
  // Eleven entries, of which the palette line below shows only the first ten.
  image.indexed_palette = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255};
  print_image_debug_lines(image);
  // Flushed so that buffered output reaches the capture before it is read.
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "DEBUG add_image: obj_id 7, indexed_palette.size() = 0\n"
            "DEBUG add_image: obj_id 7, indexed_palette.size() = 11\n"
            "DEBUG palette: 0 1 2 3 4 5 6 7 8 9\n");
}

}  // namespace
}  // namespace PelExtract
