#include "extract/jpeg_decode.h"

#include <climits>

#include "pdf/limits.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS PelExtract::kImageMaxSide
#include <stb/stb_image.h>

namespace PelExtract {

bool read_jpeg_size(std::string_view data, int& width, int& height, int& channels) {
  if (data.empty() || data.size() > size_t(INT_MAX)) return false;
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(data.data()), int(data.size()), &w,
                             &h, &n))
    return false;
  if (w < 1 || h < 1 || w > kImageMaxSide || h > kImageMaxSide ||
      int64_t(w) * int64_t(h) > kImageMaxPixels)
    return false;
  width = w;
  height = h;
  channels = n;
  return true;
}

bool decode_jpeg(std::string_view data, PelDecodedJpeg& out) {
  int w = 0, h = 0, n = 0;
  if (!read_jpeg_size(data, w, h, n)) return false;
  out.pixels.reset(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(data.data()),
                                         int(data.size()), &w, &h, &n, 0));
  if (!out.pixels) return false;
  out.channels = n;
  out.width = w;
  out.height = h;
  return true;
}

}  // namespace PelExtract
