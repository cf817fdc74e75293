/*
 * Renders one page, or a clipped window of it, into an RGBA bitmap with pdfium under size and time
 * limits. render_page_into checks the scale and clip, takes the pdfium lock and starts the
 * library. render_loaded_page then opens the page, works out the quarter turns and plans the
 * bitmap with plan_render, which caps the page's pixels by side and by area and clips the window
 * to them. pdfium then draws straight into the caller's buffer or into the result's own. Drawing
 * is progressive under a deadline taken from the request or from the pixel count, and a render cut
 * off by time fails with kPageOverBudget.
 */
#include "pdfium_layer/page_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include <chrono>

#include "pdf/limits.h"
#include "pdfium_layer/fpdf_api.h"
#include "pdfium_layer/call_failures.h"
#include "pdfium_layer/pdfium_handles.h"
#include "pdfium_layer/pdfium_startup.h"

namespace PelPdfium {

namespace {

// pdfium writes R, G, B, A in this order itself with FPDF_REVERSE_BYTE_ORDER.
constexpr int kRenderFlags = FPDF_ANNOT | FPDF_NO_CATCH | FPDF_REVERSE_BYTE_ORDER;
constexpr uint8_t kWhite = 0xFF;

// Lets a caller pass null for the message while still returning the failure in one line.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// One side of the bitmap: the scaled page side rounded half away from zero, at least 1.
// Returns -1 when it is not a finite size within the cap.
int32_t scaled_side(float scale, float page_side) {
  // Scale 2 on a 612-point side gives 1224. Scale 0.2 on a 2-point side gives 0.4, which rounds to
  // 0 and is raised to 1.
  const float scaled = scale * page_side;
  if (!std::isfinite(scaled) || scaled > PelExtract::kMaxRenderSidePixels) return -1;
  return std::max(1, static_cast<int32_t>(std::lroundf(scaled)));
}

struct PixelWindow {
  int32_t x0, y0, x1, y1;
};

PixelWindow clip_window(const RenderClip& clip, float scale, float page_width, float page_height,
                        int32_t width, int32_t height) {
  // The clip is in page points, is clamped to the page, and may list its corners in either order.
  const float x0 = std::clamp(clip[0], 0.0f, page_width);
  const float y0 = std::clamp(clip[1], 0.0f, page_height);
  const float x1 = std::clamp(clip[2], 0.0f, page_width);
  const float y1 = std::clamp(clip[3], 0.0f, page_height);
  PixelWindow window;
  // floor at the start and ceil at the end cover every partly clipped pixel: a clip from 10.2 to
  // 20.1 at scale 1 gives pixels 10 to 21.
  window.x0 = std::max(0, static_cast<int32_t>(std::floor(std::min(x0, x1) * scale)));
  window.y0 = std::max(0, static_cast<int32_t>(std::floor(std::min(y0, y1) * scale)));
  window.x1 = std::min(width, static_cast<int32_t>(std::ceil(std::max(x0, x1) * scale)));
  window.y1 = std::min(height, static_cast<int32_t>(std::ceil(std::max(y0, y1) * scale)));
  // At the page's far edge x0 can reach the width, and the window stays empty; render_loaded_page
  // returns that as a zero-size bitmap.
  if (window.x1 <= window.x0) window.x1 = std::min(window.x0 + 1, width);
  if (window.y1 <= window.y0) window.y1 = std::min(window.y0 + 1, height);
  return window;
}

struct RenderPlan {
  int32_t page_width_pixels = 0;  // the whole page, scaled
  int32_t page_height_pixels = 0;
  PixelWindow window{};           // the part of it rendered
};

std::optional<RenderPlan> plan_render(const RenderRequest& request, float page_width,
                                      float page_height) {
  // Written as !(scale > 0) so that a NaN scale is refused too.
  if (!(request.scale > 0) || !std::isfinite(request.scale)) return std::nullopt;
  RenderPlan plan;
  plan.page_width_pixels = scaled_side(request.scale, page_width);
  plan.page_height_pixels = scaled_side(request.scale, page_height);
  // The area is multiplied in 64 bits, so the product of two int32 sides cannot overflow.
  if (plan.page_width_pixels < 0 || plan.page_height_pixels < 0 ||
      int64_t{plan.page_width_pixels} * plan.page_height_pixels > PelExtract::kMaxRenderPixels) {
    return std::nullopt;
  }
  plan.window = request.clip ? clip_window(*request.clip, request.scale, page_width, page_height,
                                           plan.page_width_pixels, plan.page_height_pixels)
                             : PixelWindow{0, 0, plan.page_width_pixels, plan.page_height_pixels};
  return plan;
}

using Clock = std::chrono::steady_clock;

// pdfium asks between page objects whether to pause; it is told to once the time is up.
struct RenderDeadline : IFSDK_PAUSE {
  Clock::time_point end;
};

FPDF_BOOL time_is_up(IFSDK_PAUSE* pause) {
  return Clock::now() >= static_cast<RenderDeadline*>(pause)->end;
}

double render_time_limit(const RenderRequest& request, int64_t pixels) {
  if (request.time_limit) return *request.time_limit;
  // The default time is a base plus a per-megapixel rate for the whole page's pixels, whether the
  // page is clipped or not.
  return PelExtract::kRenderMaxSeconds +
         PelExtract::kRenderSecondsPerMegapixel * static_cast<double>(pixels) / 1e6;
}

// Draws the page into the bitmap, progressively, until it is done or its time is up.
bool render_within_time(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                        int size_x, int size_y, int turns, double seconds) {
  RenderDeadline deadline;
  // pdfium reads the IFSDK_PAUSE fields. The deadline follows them in the same struct, and
  // time_is_up reaches it by casting the pause pointer back.
  deadline.version = 1;
  deadline.NeedToPauseNow = time_is_up;
  deadline.user = nullptr;
  deadline.end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(seconds));
  int status = fpdf().FPDF_RenderPageBitmap_Start(bitmap, page, start_x, start_y, size_x, size_y,
                                                  turns, kRenderFlags, &deadline);
  // A pause before the time is up (pdfium may ask at its own steps) goes on.
  while (status == FPDF_RENDER_TOBECONTINUED && Clock::now() < deadline.end)
    status = fpdf().FPDF_RenderPage_Continue(page, &deadline);
  // The render is closed whether it finished or timed out, before the status is judged.
  fpdf().FPDF_RenderPage_Close(page);
  return status != FPDF_RENDER_TOBECONTINUED;
}

// Names the scale that passed the limit, with the page it was applied to.
std::string pixel_limit_failure(float scale, float page_width, float page_height) {
  char text[200];
  std::snprintf(text, sizeof text,
                "bitmap size exceeds the pixel limit: scale %g on a %.0f x %.0f point page "
                "needs more than %lld pixels",
                scale, page_width, page_height,
                static_cast<long long>(PelExtract::kMaxRenderPixels));
  return text;
}

// Quarter turns of pdfium's render argument that show the page at `wanted` turns where pdfium
// reads /Rotate as `own` turns (pdfium truncates a /Rotate that is no multiple of 90).
int32_t added_quarter_turns(int32_t wanted, int32_t own) { return ((wanted - own) % 4 + 4) % 4; }

}  // namespace

std::optional<RenderSize> planned_render_size(const RenderRequest& request, float page_width,
                                              float page_height) {
  const std::optional<RenderPlan> plan = plan_render(request, page_width, page_height);
  if (!plan) return std::nullopt;
  return RenderSize{plan->window.x1 - plan->window.x0, plan->window.y1 - plan->window.y0};
}

namespace {

// The request's scale and clip have been checked (render_page_into).
bool render_loaded_page(HeldPdfiumDocument& held, const RenderRequest& request,
                        RenderTarget target, RenderedBitmap& out, std::string* error) {
  const float scale = request.scale;
  FPDF_DOCUMENT document = held_pdfium_document(held);
  if (!document)
    return fail(error, "FPDF_LoadDocument failed, error=" + std::to_string(held.load_error));
  if (request.page_index < 0 || request.page_index >= fpdf().FPDF_GetPageCount(document))
    return fail(error, "page_index out of range");
  FPDF_PAGE page = held_pdfium_page(held, request.page_index);
  if (!page)
    return fail(error, "FPDF_LoadPage failed, error=" + std::to_string(fpdf().FPDF_GetLastError()));

  // Clamping makes a negative rotation read as 0.
  const int32_t own_turns = std::clamp(fpdf().FPDFPage_GetRotation(page), 0, 3);
  // With no quarter_turns in the request, wanted equals own, so no turns are added and the page
  // shows at its own rotation.
  const int32_t turns = added_quarter_turns(request.quarter_turns.value_or(own_turns), own_turns);
  float page_width = fpdf().FPDF_GetPageWidthF(page);
  float page_height = fpdf().FPDF_GetPageHeightF(page);
  // An odd turn count lays the page on its side, so the bitmap's width comes from the page's
  // height.
  if (turns % 2 == 1) std::swap(page_width, page_height);
  const std::optional<RenderPlan> plan = plan_render(request, page_width, page_height);
  if (!plan) return fail(error, pixel_limit_failure(scale, page_width, page_height));
  const PixelWindow& window = plan->window;

  RenderedBitmap result;
  result.width = window.x1 - window.x0;
  result.height = window.y1 - window.y0;
  result.stride = result.width * 4;
  const size_t size = static_cast<size_t>(result.stride) * static_cast<size_t>(result.height);
  uint8_t* samples = nullptr;
  // The caller's buffer is used only when its size matches the window exactly. Otherwise the
  // result allocates its own buffer, and in_target stays false.
  if (target.data && target.size.width == result.width && target.size.height == result.height) {
    samples = target.data;
    result.in_target = true;
  } else {
    result.samples.resize(size);
    samples = result.samples.data();
  }
  if (size == 0) {  // a clip window beside the page
    out = std::move(result);
    return true;
  }
  // The bitmap is the result's memory: pdfium draws the window of the page into it in place.
  PdfiumBitmap bitmap(fpdf().FPDFBitmap_CreateEx(result.width, result.height, FPDFBitmap_BGRA,
                                                 samples, result.stride));
  if (!bitmap) return fail(error, "FPDFBitmap_CreateEx failed");
  // Filled white first, as the page's background.
  std::memset(samples, kWhite, size);
  const int64_t pixels = int64_t{plan->page_width_pixels} * plan->page_height_pixels;
  // Negative start offsets shift the full-page render so that only the window lands in the bitmap:
  // a window starting at pixel 100 draws the page from x -100.
  if (!render_within_time(bitmap.get(), page, -window.x0, -window.y0,
                          plan->page_width_pixels, plan->page_height_pixels, turns,
                          render_time_limit(request, pixels))) {
    // A render stopped by its deadline is reported as over the page budget.
    return fail(error, kPageOverBudget);
  }
  out = std::move(result);
  return true;
}

}  // namespace

bool render_page_into(HeldPdfiumDocument& held, const RenderRequest& request, RenderTarget target,
                      RenderedBitmap& out, std::string* error) {
  // out is reset first, so a failed call never leaves an earlier bitmap in it.
  out = RenderedBitmap{};
  const float scale = request.scale;
  // NaN is named first. After that, a negative infinity gets the > 0 message and a positive
  // infinity gets the finite-number one.
  if (std::isnan(scale)) return fail(error, "scale must be a finite number");
  if (scale <= 0) return fail(error, "scale must be > 0");
  if (!std::isfinite(scale)) return fail(error, "scale must be a finite number");
  const auto& clip = request.clip;
  if (clip && !std::all_of(clip->begin(), clip->end(), [](float v) { return std::isfinite(v); }))
    return fail(error, "clip values must be finite numbers");

  const auto lock = lock_pdfium();
  const bool started = ensure_pdfium_started();
  // The at-exit shutdown is registered even when start-up fails.
  register_pdfium_shutdown_at_exit();
  if (!started) return fail(error, "FPDF_InitLibrary failed");
  return render_loaded_page(held, request, target, out, error);
}

bool render_page_to_bytes(HeldPdfiumDocument& held, int32_t page_index, float scale,
                          const std::optional<RenderClip>& clip, RenderedBitmap& out,
                          std::string* error) {
  RenderRequest request;
  request.page_index = page_index;
  request.scale = scale;
  request.clip = clip;
  // A RenderTarget with no data makes the result hold samples of its own.
  return render_page_into(held, request, RenderTarget{}, out, error);
}

bool render_page_to_bytes(const std::string& path, std::span<const uint8_t> bytes,
                          int32_t page_index, float scale, const std::optional<RenderClip>& clip,
                          RenderedBitmap& out, std::string* error) {
  HeldPdfiumDocument held(path, bytes);
  return render_page_to_bytes(held, page_index, scale, clip, out, error);
}

}  // namespace PelPdfium
