#include "pdfium_layer/page_render.h"

#include <algorithm>
#include <cmath>

#include "pdf/limits.h"
#include "pdfium_layer/fpdf_api.h"
#include "pdfium_layer/pdfium_handles.h"
#include "pdfium_layer/pdfium_startup.h"

namespace PelPdfium {

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr int kRenderFlags = FPDF_ANNOT | FPDF_NO_CATCH;

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// One side of the bitmap: the scaled page side rounded half away from zero, at least 1.
// Returns -1 when it is not a finite size within the cap.
int32_t scaled_side(float scale, float page_side) {
  const float scaled = scale * page_side;
  if (!std::isfinite(scaled) || scaled > PelExtract::kMaxRenderSidePixels) return -1;
  return std::max(1, static_cast<int32_t>(std::lroundf(scaled)));
}

struct PixelWindow {
  int32_t x0, y0, x1, y1;
};

PixelWindow clip_window(const RenderClip& clip, float scale, float page_width, float page_height,
                        int32_t width, int32_t height) {
  const float x0 = std::clamp(clip[0], 0.0f, page_width);
  const float y0 = std::clamp(clip[1], 0.0f, page_height);
  const float x1 = std::clamp(clip[2], 0.0f, page_width);
  const float y1 = std::clamp(clip[3], 0.0f, page_height);
  PixelWindow window;
  window.x0 = std::max(0, static_cast<int32_t>(std::floor(std::min(x0, x1) * scale)));
  window.y0 = std::max(0, static_cast<int32_t>(std::floor(std::min(y0, y1) * scale)));
  window.x1 = std::min(width, static_cast<int32_t>(std::ceil(std::max(x0, x1) * scale)));
  window.y1 = std::min(height, static_cast<int32_t>(std::ceil(std::max(y0, y1) * scale)));
  if (window.x1 <= window.x0) window.x1 = std::min(window.x0 + 1, width);
  if (window.y1 <= window.y0) window.y1 = std::min(window.y0 + 1, height);
  return window;
}

}  // namespace

bool render_page_to_bytes(HeldPdfiumDocument& held, int32_t page_index, float scale,
                          const std::optional<RenderClip>& clip, RenderedBitmap& out,
                          std::string* error) {
  out = RenderedBitmap{};
  if (std::isnan(scale)) return fail(error, "scale must be a finite number");
  if (scale <= 0) return fail(error, "scale must be > 0");
  if (!std::isfinite(scale)) return fail(error, "scale must be a finite number");
  if (clip && !std::all_of(clip->begin(), clip->end(), [](float v) { return std::isfinite(v); }))
    return fail(error, "clip values must be finite numbers");

  const auto lock = lock_pdfium();
  const bool started = ensure_pdfium_started();
  register_pdfium_shutdown_at_exit();
  if (!started) return fail(error, "FPDF_InitLibrary failed");

  FPDF_DOCUMENT document = held_pdfium_document(held);
  if (!document)
    return fail(error, "FPDF_LoadDocument failed, error=" + std::to_string(held.load_error));
  if (page_index < 0 || page_index >= fpdf().FPDF_GetPageCount(document))
    return fail(error, "page_index out of range");
  PdfiumPage page(fpdf().FPDF_LoadPage(document, page_index));
  if (!page)
    return fail(error, "FPDF_LoadPage failed, error=" + std::to_string(fpdf().FPDF_GetLastError()));

  const float page_width = fpdf().FPDF_GetPageWidthF(page.get());
  const float page_height = fpdf().FPDF_GetPageHeightF(page.get());
  const int32_t width = scaled_side(scale, page_width);
  const int32_t height = scaled_side(scale, page_height);
  if (width < 0 || height < 0 || int64_t{width} * height > PelExtract::kMaxRenderPixels)
    return fail(error, "bitmap size exceeds the pixel limit");

  PdfiumBitmap bitmap(fpdf().FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0));
  if (!bitmap) return fail(error, "FPDFBitmap_CreateEx failed");
  fpdf().FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, kOpaqueWhite);
  fpdf().FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, kRenderFlags);

  const PixelWindow window = clip ? clip_window(*clip, scale, page_width, page_height, width, height)
                                  : PixelWindow{0, 0, width, height};
  const int format = fpdf().FPDFBitmap_GetFormat(bitmap.get());
  const bool keep_alpha = format == FPDFBitmap_BGRA || format == FPDFBitmap_BGRA_Premul;
  const int stride_in = fpdf().FPDFBitmap_GetStride(bitmap.get());
  const auto* buffer = static_cast<const uint8_t*>(fpdf().FPDFBitmap_GetBuffer(bitmap.get()));
  if (!buffer || stride_in < int64_t{width} * 4) return fail(error, "FPDFBitmap_GetBuffer failed");

  RenderedBitmap result;
  result.width = window.x1 - window.x0;
  result.height = window.y1 - window.y0;
  result.stride = result.width * 4;
  result.samples.resize(static_cast<size_t>(result.stride) * static_cast<size_t>(result.height));
  for (int32_t row = 0; row < result.height; ++row) {
    const uint8_t* source = buffer + static_cast<size_t>(stride_in) * (window.y0 + row) +
                            static_cast<size_t>(window.x0) * 4;
    uint8_t* target = result.samples.data() + static_cast<size_t>(result.stride) * row;
    for (int32_t column = 0; column < result.width; ++column, source += 4, target += 4) {
      target[0] = source[2];
      target[1] = source[1];
      target[2] = source[0];
      target[3] = keep_alpha ? source[3] : 255;
    }
  }
  out = std::move(result);
  return true;
}

bool render_page_to_bytes(const std::string& path, std::span<const uint8_t> bytes,
                          int32_t page_index, float scale, const std::optional<RenderClip>& clip,
                          RenderedBitmap& out, std::string* error) {
  HeldPdfiumDocument held(path, bytes);
  return render_page_to_bytes(held, page_index, scale, clip, out, error);
}

}  // namespace PelPdfium
