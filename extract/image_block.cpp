/*
 * Turns an image XObject into a picture block of the text page, with its data converted to PNG for
 * a data URI. JPEG data is decoded and re-encoded. Raw 8-bit samples are repacked as gray, RGB,
 * palette or CMYK pixels, with any soft mask as alpha. make_image_png returns an empty string for
 * any other data. When a picture map is given, add_image shares one encoded URI between images
 * whose data is the same buffer.
 */
#include "extract/image_block.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "extract/jpeg_decode.h"
#include "extract/png_data_uri.h"
#include "extract/text_page_builder.h"
#include "pdf/limits.h"

namespace PelExtract {
namespace {

// Inverted, the channel is v·k·255, so ink 255 with black 255 gives 255. Otherwise it is
// (1−v)(1−k)·255: ink 0 with black 0 gives 255, and black 255 gives 0.
uint8_t cmyk_channel(uint8_t ink, uint8_t black, bool inverted) {
  float v = float(ink) / 255.0f, k = float(black) / 255.0f;
  float out = inverted ? v * 255.0f * k : (1.0f - v) * 255.0f * (1.0f - k);
  return uint8_t(out);
}

std::vector<uint8_t> cmyk_pixels_to_rgb(const uint8_t* cmyk, int64_t pixels, bool inverted) {
  std::vector<uint8_t> rgb(size_t(pixels) * 3);
  for (int64_t p = 0; p < pixels; ++p) {
    const uint8_t* s = cmyk + 4 * p;
    uint8_t* d = rgb.data() + 3 * p;
    d[0] = cmyk_channel(s[0], s[3], inverted);
    d[1] = cmyk_channel(s[1], s[3], inverted);
    d[2] = cmyk_channel(s[2], s[3], inverted);
  }
  return rgb;
}

bool decode_inverted(const std::vector<float>& decode) {
  // A Decode array starting 1 0 (four pairs for CMYK) marks the samples as inverted.
  return decode.size() >= 8 && decode[0] > decode[1];
}

std::string jpeg_png(const PelImageXObject& image) {
  const std::vector<uint8_t>& data = *image.data;
  PelDecodedJpeg jpeg;
  if (!decode_jpeg(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), jpeg))
    return {};
  // Four decoded channels are CMYK and are converted to three-channel RGB before encoding; other
  // channel counts are encoded as decoded.
  if (jpeg.channels == 4) {
    std::vector<uint8_t> rgb = cmyk_pixels_to_rgb(
        jpeg.pixels.get(), int64_t(jpeg.width) * jpeg.height, decode_inverted(image.decode));
    return encode_png(rgb.data(), jpeg.width, jpeg.height, 3);
  }
  return encode_png(jpeg.pixels.get(), jpeg.width, jpeg.height, jpeg.channels);
}

std::string raw_png(const PelImageXObject& image) {
  if (image.bits_per_component != 8) return {};
  // The declared size is checked before it sizes anything or drives a pixel loop.
  int64_t w = image.width, h = image.height;
  if (w < 1 || h < 1 || w > kImageMaxSide || h > kImageMaxSide || w * h > kImageMaxPixels)
    return {};
  const int64_t pixels = w * h;
  const std::vector<uint8_t>& data = *image.data;
  // Floor division infers channels from the data length, so data holds at least per_pixel bytes
  // for each pixel. For a 10 by 10 image, 300 bytes give 3 (RGB) and 400 give 4 (CMYK).
  const int64_t per_pixel = int64_t(data.size()) / pixels;
  // The soft mask is used only when it has a byte for every pixel; otherwise the image gets no
  // alpha channel.
  const uint8_t* alpha =
      image.smask && int64_t(image.smask->size()) >= pixels ? image.smask->data() : nullptr;
  const int width = int(w), height = int(h);

  if (per_pixel == 1 && !image.indexed_palette.empty()) {
    const std::vector<uint8_t>& palette = image.indexed_palette;
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> out(size_t(pixels) * size_t(channels), 0);
    for (int64_t p = 0; p < pixels; ++p) {
      size_t i = data[size_t(p)];
      uint8_t* d = out.data() + p * channels;
      // An index past the palette's end leaves the pixel black, from the zero-filled buffer.
      if (3 * i + 2 < palette.size()) {
        d[0] = palette[3 * i];
        d[1] = palette[3 * i + 1];
        d[2] = palette[3 * i + 2];
      }
      if (alpha) d[3] = alpha[p];
    }
    return encode_png(out.data(), width, height, channels);
  }
  if (per_pixel == 1 || per_pixel == 3) {
    const int channels = int(per_pixel);
    if (!alpha) return encode_png(data.data(), width, height, channels);
    // Each pixel's gray or RGB bytes are copied with the mask byte appended, giving gray-alpha or
    // RGBA.
    std::vector<uint8_t> out(size_t(pixels) * size_t(channels + 1));
    for (int64_t p = 0; p < pixels; ++p) {
      for (int c = 0; c < channels; ++c) out[size_t(p * (channels + 1) + c)] = data[size_t(p * channels + c)];
      out[size_t(p * (channels + 1) + channels)] = alpha[p];
    }
    return encode_png(out.data(), width, height, channels + 1);
  }
  if (per_pixel == 4) {
    std::vector<uint8_t> rgb = cmyk_pixels_to_rgb(data.data(), pixels, decode_inverted(image.decode));
    return encode_png(rgb.data(), width, height, 3);
  }
  return {};
}

}  // namespace

void image_block_size(const PelImageXObject& image, int32_t& width, int32_t& height) {
  width = image.width;
  height = image.height;
  // Only JPEG data is measured; for it, the header's size replaces the declared size when it can
  // be read.
  if (image.data_kind != PelImageData::jpeg || !image.data) return;
  int w = 0, h = 0, n = 0;
  if (read_jpeg_size(std::string_view(reinterpret_cast<const char*>(image.data->data()),
                                      image.data->size()),
                     w, h, n)) {
    width = w;
    height = h;
  }
}

void print_image_debug_lines(const PelImageXObject& image) {
  const std::vector<uint8_t>& palette = image.indexed_palette;
  std::printf("DEBUG add_image: obj_id %d, indexed_palette.size() = %zu\n", image.obj_id,
              palette.size());
  if (palette.size() > 10)
    std::printf("DEBUG palette: %d %d %d %d %d %d %d %d %d %d\n", palette[0], palette[1],
                palette[2], palette[3], palette[4], palette[5], palette[6], palette[7], palette[8],
                palette[9]);
}

std::string make_image_png(const PelImageXObject& image) {
  if (!image.data || image.data->empty()) return {};
  switch (image.data_kind) {
    case PelImageData::jpeg:
      return jpeg_png(image);
    case PelImageData::samples:
      return raw_png(image);
    case PelImageData::other:
      return {};
  }
  return {};
}

void add_image(PelTextPageBuilder& builder, const PelBox& box, const PelImageXObject& image,
               bool make_picture, PelPagePictures* pictures) {
  if (!image_has_data(image)) return;
  print_image_debug_lines(image);
  PelBlockRecord block;
  block.type = kImageBlock;
  block.bbox = box;
  PelBlockPicture& picture = block.picture();
  if (make_picture && pictures != nullptr) {
    // The map is keyed by the data buffer's address, so images sharing one buffer are encoded once
    // and later ones reuse the first URI.
    auto [made, fresh] = pictures->try_emplace(image.data.get());
    if (fresh) made->second = image_data_uri(image);
    picture.image = made->second;
  } else if (make_picture) {
    picture.image = image_data_uri(image);
  }
  // The extension is png even when no picture was made.
  picture.ext = "png";
  image_block_size(image, picture.width, picture.height);
  picture.color_space = image.color_space;
  picture.decode_array = image.decode;
  builder.blocks.push_back(std::move(block));
  // The block just pushed holds no lines, so both indices are cleared and the builder is left with
  // no current block or line.
  builder.current_block = -1;
  builder.current_line = -1;
}

std::string image_data_uri(const PelImageXObject& image) { return png_data_uri(make_image_png(image)); }

}  // namespace PelExtract
