/*
 * Derives a font's bold, italic, serif and monospace flags from its descriptor /Flags bits, its
 * weight and lowercase words found anywhere in its base name, and repairs unusable ascent and
 * descent values. derive_style_flags reads base_name, flags and weight, so those must be set on
 * the metrics before it runs.
 */
#include "pdf_fonts/font_style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "pdf/text_primitives.h"

namespace PelExtract {
namespace {

// Bit masks of the descriptor /Flags value: FixedPitch, Italic and ForceBold.
constexpr int32_t kFixedPitchFlag = 0x1;
constexpr int32_t kItalicFlag = 0x40;
constexpr int32_t kForceBoldFlag = 0x40000;
constexpr float kBoldWeight = 700.0f;

constexpr std::array<std::string_view, 6> kBoldWords = {"bold",  "black", "heavy",
                                                        "demi",  "semibold", "extrabold"};
constexpr std::array<std::string_view, 2> kItalicWords = {"italic", "oblique"};
constexpr std::array<std::string_view, 10> kSansWords = {
    "sans", "arial", "helvetica", "calibri", "tahoma", "verdana", "futura", "optima", "segoe", "gill"};
constexpr std::array<std::string_view, 4> kMonospaceWords = {"courier", "mono", "consolas",
                                                             "lucida console"};

// Substring test, so each word must be lowercase to match the lowered name.
template <typename Words>
bool contains_any(std::string_view text, const Words& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

}  // namespace

void PelFontVerticalMetrics::derive_style_flags() {
  const std::string name = to_lower_ascii(base_name);
  bold = (flags & kForceBoldFlag) != 0 || weight >= kBoldWeight || contains_any(name, kBoldWords);
  italic = (flags & kItalicFlag) != 0 || contains_any(name, kItalicWords);
  // Serif is the default: any name without a sans word, an empty name included, counts as serif.
  serif = !contains_any(name, kSansWords);
  monospace = (flags & kFixedPitchFlag) != 0 || contains_any(name, kMonospaceWords);
}

void clamp_ascent_descent(PelFontVerticalMetrics& metrics) {
  // A negative or tiny ascent is replaced too. For example, an ascent of 5.2 becomes 3.0 and a
  // descent of 0.1 becomes -0.2.
  if (!std::isfinite(metrics.ascent) || !(metrics.ascent > 0.01f)) metrics.ascent = 0.8f;
  if (!std::isfinite(metrics.descent) || !(metrics.descent < -0.01f)) metrics.descent = -0.2f;
  metrics.ascent = std::min(metrics.ascent, 3.0f);
  metrics.descent = std::max(metrics.descent, -3.0f);
}

}  // namespace PelExtract
