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
  // Rows from the top down, each pixel R, G, B, A; empty when the pixels went to the caller's
  // target.
  std::vector<uint8_t> samples;
  bool in_target = false;
};

// x0, y0, x1, y1 in page units, origin at the top left of the page, y downwards.
using RenderClip = std::array<float, 4>;

struct RenderRequest {
  int32_t page_index = 0;
  float scale = 1.0f;
  std::optional<RenderClip> clip;
  // Clockwise quarter turns (0 to 3) the page is shown at, as the caller reads /Rotate; absent:
  // as pdfium reads it.
  std::optional<int32_t> quarter_turns;
  // Seconds the render may run before it is stopped between page objects; absent: the limits'
  // kRenderMaxSeconds and kRenderSecondsPerMegapixel.
  std::optional<double> time_limit;
};

// The pixel size of a render of a page shown `page_width` x `page_height` units large: the
// scaled sides rounded half away from zero (at least 1), cut to the clip window. Absent when
// the scale is not a finite number above 0, or the bitmap would pass the pixel limits.
struct RenderSize {
  int32_t width = 0;
  int32_t height = 0;
};
std::optional<RenderSize> planned_render_size(const RenderRequest& request, float page_width,
                                              float page_height);

// Memory the caller has made for the samples of a render of `size` (width x height x 4 bytes).
struct RenderTarget {
  uint8_t* data = nullptr;
  RenderSize size;
};

// Renders the page of the held document, loading it at the first use, at `scale` pixels per page
// unit onto opaque white, with the annotations that carry an appearance. The pixels go straight
// into `target` when its size is the render's (`out.in_target`), else into `out.samples`. On
// failure returns false, leaves `out` empty and puts the reason into `error` when given
// (kPageOverBudget when the render ran past its time).
bool render_page_into(HeldPdfiumDocument& held, const RenderRequest& request, RenderTarget target,
                      RenderedBitmap& out, std::string* error);

// Page `page_index` rendered as render_page_into does, as pdfium reads /Rotate, into
// `out.samples`.
bool render_page_to_bytes(HeldPdfiumDocument& held, int32_t page_index, float scale,
                          const std::optional<RenderClip>& clip, RenderedBitmap& out,
                          std::string* error);

// The same for the document given by `path` and `bytes` (see open_document_from_source), loaded
// for this call alone.
bool render_page_to_bytes(const std::string& path, std::span<const uint8_t> bytes,
                          int32_t page_index, float scale, const std::optional<RenderClip>& clip,
                          RenderedBitmap& out, std::string* error);

}  // namespace PelPdfium
