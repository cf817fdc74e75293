// Rendering of one page through pdfium into RGBA pixels, optionally cut down to a clip window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdfium_layer/held_document.h"

namespace PelPdfium {

struct RenderedBitmap {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // width * 4
  int32_t channels = 4;
  std::vector<uint8_t> samples;  // rows from the top down, each pixel R, G, B, A
};

// x0, y0, x1, y1 in page units, origin at the top left of the page, y downwards.
using RenderClip = std::array<float, 4>;

// Renders page `page_index` of the held document, loading it at the first use, at `scale` pixels
// per page unit onto opaque white, with the annotations that carry an appearance. On failure
// returns false, leaves `out` empty and puts the reason into `error` when given.
bool render_page_to_bytes(HeldPdfiumDocument& held, int32_t page_index, float scale,
                          const std::optional<RenderClip>& clip, RenderedBitmap& out,
                          std::string* error);

// The same for the document given by `path` and `bytes` (see open_document_from_source), loaded
// for this call alone.
bool render_page_to_bytes(const std::string& path, std::span<const uint8_t> bytes,
                          int32_t page_index, float scale, const std::optional<RenderClip>& clip,
                          RenderedBitmap& out, std::string* error);

}  // namespace PelPdfium
