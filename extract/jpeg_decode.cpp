/*
 * Wraps stb_image's JPEG decoder, compiled into this file with JPEG support only. read_jpeg_size
 * checks the header's size against the picture caps and restores a four-component count that
 * stb_image reports as three. decode_jpeg then decodes through stb_image's loader, or for four
 * components through a loop over stb_image's internal state that keeps CMYK.
 */
#include "extract/jpeg_decode.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pdf/limits.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
// stb_image itself then rejects a side longer than kImageMaxSide.
#define STBI_MAX_DIMENSIONS PelExtract::kImageMaxSide
#include <stb/stb_image.h>

namespace PelExtract {
namespace {

struct JpegFree {
  void operator()(stbi__jpeg* jpeg) const { std::free(jpeg); }
};
using JpegState = std::unique_ptr<stbi__jpeg, JpegFree>;

// The decoder's state over `context`, as stb_image sets it up for each load.
JpegState new_jpeg_state(stbi__context& context) {
  JpegState jpeg(static_cast<stbi__jpeg*>(std::calloc(1, sizeof(stbi__jpeg))));
  if (!jpeg) return jpeg;
  jpeg->s = &context;
  stbi__setup_jpeg(jpeg.get());
  return jpeg;
}

// The frame header's component count; stb_image reports three for four.
int jpeg_component_count(std::string_view data) {
  stbi__context context;
  stbi__start_mem(&context, reinterpret_cast<const stbi_uc*>(data.data()), int(data.size()));
  JpegState jpeg = new_jpeg_state(context);
  // Only the header is read; 0 on failure, which leaves the caller's count as stb_image reported
  // it.
  if (!jpeg || !stbi__decode_jpeg_header(jpeg.get(), STBI__SCAN_header)) return 0;
  return jpeg->s->img_n;
}

// A four-component JPEG's samples as CMYK, the way the JPEG stores them: stb_image would turn
// them into RGB itself, while images convert CMYK by their own /Decode. A YCCK image (APP14
// transform 2) holds the complements of C, M and Y as YCbCr; they are turned back into C, M and Y,
// K as stored.
stbi_uc* load_cmyk_samples(stbi__jpeg* z) {
  z->s->img_n = 0;  // keeps the cleanup safe if decoding fails early
  if (!stbi__decode_jpeg_image(z)) {
    stbi__cleanup_jpeg(z);
    return nullptr;
  }
  if (z->s->img_n != 4) {
    stbi__cleanup_jpeg(z);
    return nullptr;
  }
  stbi__resample resample[4];
  for (int k = 0; k < 4; ++k) {
    stbi__resample* r = &resample[k];
    z->img_comp[k].linebuf = static_cast<stbi_uc*>(stbi__malloc(z->s->img_x + 3));
    if (!z->img_comp[k].linebuf) {
      stbi__cleanup_jpeg(z);
      return nullptr;
    }
    // Subsampling factors: a component sampled at h = 1 when img_h_max is 2 gets hs = 2, so each
    // of its samples is widened to two pixels.
    r->hs = z->img_h_max / z->img_comp[k].h;
    r->vs = z->img_v_max / z->img_comp[k].v;
    r->ystep = r->vs >> 1;
    r->w_lores = (z->s->img_x + r->hs - 1) / r->hs;
    r->ypos = 0;
    r->line0 = r->line1 = z->img_comp[k].data;
    if (r->hs == 1 && r->vs == 1) {
      r->resample = resample_row_1;
    } else if (r->hs == 1 && r->vs == 2) {
      r->resample = stbi__resample_row_v_2;
    } else if (r->hs == 2 && r->vs == 1) {
      r->resample = stbi__resample_row_h_2;
    } else if (r->hs == 2 && r->vs == 2) {
      r->resample = z->resample_row_hv_2_kernel;
    } else {
      r->resample = stbi__resample_row_generic;
    }
  }
  // Four bytes per pixel; stb_image's multiply-add allocator returns null when 4 × width × height
  // overflows.
  auto* output = static_cast<stbi_uc*>(stbi__malloc_mad3(4, int(z->s->img_x), int(z->s->img_y), 0));
  if (!output) {
    stbi__cleanup_jpeg(z);
    return nullptr;
  }
  const bool ycck = z->app14_color_transform == 2;
  for (stbi__uint32 j = 0; j < z->s->img_y; ++j) {
    stbi_uc* out = output + size_t(4) * z->s->img_x * j;
    stbi_uc* rows[4];
    for (int k = 0; k < 4; ++k) {
      stbi__resample* r = &resample[k];
      // Chooses which of the two source rows is the nearer one for this output row of a vertically
      // subsampled component.
      const bool y_bot = r->ystep >= (r->vs >> 1);
      rows[k] = r->resample(z->img_comp[k].linebuf, y_bot ? r->line1 : r->line0,
                            y_bot ? r->line0 : r->line1, r->w_lores, r->hs);
      if (++r->ystep >= r->vs) {
        r->ystep = 0;
        r->line0 = r->line1;
        if (++r->ypos < z->img_comp[k].y) r->line1 += z->img_comp[k].w2;
      }
    }
    // Converts the first three components in 4-byte steps into out, which the loop below inverts.
    // An inverted YCbCr of the complements gives C, M and Y; a stored complement of 255 gives C =
    // 0.
    if (ycck) z->YCbCr_to_RGB_kernel(out, rows[0], rows[1], rows[2], int(z->s->img_x), 4);
    for (stbi__uint32 i = 0; i < z->s->img_x; ++i, out += 4) {
      for (int c = 0; c < 3; ++c) out[c] = ycck ? stbi_uc(255 - out[c]) : rows[c][i];
      out[3] = rows[3][i];
    }
  }
  stbi__cleanup_jpeg(z);
  return output;
}

stbi_uc* decode_cmyk_jpeg(std::string_view data) {
  stbi__context context;
  stbi__start_mem(&context, reinterpret_cast<const stbi_uc*>(data.data()), int(data.size()));
  JpegState jpeg = new_jpeg_state(context);
  if (!jpeg) return nullptr;
  return load_cmyk_samples(jpeg.get());
}

}  // namespace

bool read_jpeg_size(std::string_view data, int& width, int& height, int& channels) {
  // stb_image takes the length as an int, so longer data is refused.
  if (data.empty() || data.size() > size_t(INT_MAX)) return false;
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(data.data()), int(data.size()), &w,
                             &h, &n))
    return false;
  // Both caps apply; the product is taken in 64 bits so two large sides cannot wrap below
  // kImageMaxPixels.
  if (w < 1 || h < 1 || w > kImageMaxSide || h > kImageMaxSide ||
      int64_t(w) * int64_t(h) > kImageMaxPixels)
    return false;
  if (n == 3 && jpeg_component_count(data) == 4) n = 4;
  width = w;
  height = h;
  channels = n;
  return true;
}

bool decode_jpeg(std::string_view data, PelDecodedJpeg& out) {
  int w = 0, h = 0, n = 0;
  if (!read_jpeg_size(data, w, h, n)) return false;
  // n is 4 only after the header check above found four components; those go to the CMYK loop.
  if (n == 4) {
    out.pixels.reset(decode_cmyk_jpeg(data));
  } else {
    out.pixels.reset(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(data.data()),
                                           int(data.size()), &w, &h, &n, 0));
  }
  if (!out.pixels) return false;
  out.channels = n;
  out.width = w;
  out.height = h;
  return true;
}

}  // namespace PelExtract
