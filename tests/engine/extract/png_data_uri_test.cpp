/*
 * Tests base64_encode on standard vectors, and encode_png with png_data_uri by decoding the URI
 * back through a test decoder and comparing every pixel. Shapes the encoder cannot take give an
 * empty string.
 */
#include "extract/png_data_uri.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/engine/extract/image_test_codecs.h"

namespace PelExtract {
namespace {

// Passes the string's bytes as raw data, so embedded NUL bytes are encoded too.
std::string b64(const std::string& s) {
  return base64_encode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(Base64, Rfc4648Vectors) {
  EXPECT_EQ(b64(""), "");
  EXPECT_EQ(b64("f"), "Zg==");
  EXPECT_EQ(b64("fo"), "Zm8=");
  EXPECT_EQ(b64("foo"), "Zm9v");
  EXPECT_EQ(b64("foob"), "Zm9vYg==");
  EXPECT_EQ(b64("fooba"), "Zm9vYmE=");
  EXPECT_EQ(b64("foobar"), "Zm9vYmFy");
  // The NUL byte must be encoded rather than end the input.
  EXPECT_EQ(b64(std::string("\xFB\xFF\x00", 3)), "+/8A");
}

TEST(PngDataUri, EncodesPixelsThatReadBack) {
  // Two rows of two RGB pixels, six bytes per row.
  const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  std::string png = encode_png(pixels, 2, 2, 3);
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string uri = png_data_uri(png);
  // The payload must begin with the base64 of the PNG signature; rfind at position 0 checks only
  // the prefix.
  EXPECT_EQ(uri.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
  Testing::DecodedPng back;
  ASSERT_TRUE(Testing::decode_png(uri, back));
  EXPECT_EQ(back.width, 2);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.channels, 3);
  EXPECT_EQ(back.pixels, std::vector<uint8_t>(std::begin(pixels), std::end(pixels)));
}

// Zero width, five channels, null pixels and a width past the side cap each give an empty PNG, and
// an empty PNG gives an empty URI.
TEST(PngDataUri, RefusesBadShapes) {
  const uint8_t pixel[4] = {};
  EXPECT_TRUE(encode_png(pixel, 0, 1, 1).empty());
  EXPECT_TRUE(encode_png(pixel, 1, 1, 5).empty());
  EXPECT_TRUE(encode_png(nullptr, 1, 1, 1).empty());
  EXPECT_TRUE(encode_png(pixel, 1 << 20, 1, 1).empty());  // beyond the side cap
  EXPECT_TRUE(png_data_uri("").empty());
}

}  // namespace
}  // namespace PelExtract
