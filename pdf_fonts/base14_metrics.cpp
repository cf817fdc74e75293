/*
 * Estimates font metrics from the base font name alone: the name is normalised, ASCII-lowercased
 * and tested by substring against family words. Ascent and descent come from the first matching
 * entry of kFamilies, with sans values when none matches. Widths come from a fixed value for
 * courier, a small Times table, a flat 0.5 for symbol fonts, or the sans width table.
 */
#include "pdf_fonts/base14_metrics.h"

#include <array>

#include "pdf_fonts/data/sans_default_widths.h"
#include "pdf_fonts/font_descriptor.h"

namespace PelExtract {
namespace {

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

struct FamilyMetrics {
  std::string_view word;
  PelFamilyAscentDescent metrics;
};

// The first entry whose word the name contains wins; "standardsymbols" is already caught by
// "symbol", with the same values.
constexpr std::array<FamilyMetrics, 8> kFamilies = {{
    {"courier", {0.629f, -0.157f}},
    {"nimbusmono", {0.629f, -0.157f}},
    {"times", {0.683f, -0.217f}},
    {"nimbusroman", {0.683f, -0.217f}},
    {"symbol", {0.692f, -0.241f}},
    {"standardsymbols", {0.692f, -0.241f}},
    {"zapfdingbats", {0.82f, -0.143f}},
    {"dingbats", {0.82f, -0.143f}},
}};
constexpr PelFamilyAscentDescent kSansMetrics = {0.718f, -0.207f};

// Codes are read as ASCII: 'A' (65) gives 0.667, while 'i' (105) is caught by the switch first and
// gives 0.278.
float times_width(uint32_t code) {
  switch (code) {
    case 32: case 39: case 44: case 46: case 58: case 59: return 0.25f;
    case 33: case 73: return 0.333f;
    case 77: return 0.889f;
    case 87: return 0.944f;
    case 105: case 108: return 0.278f;
    case 109: return 0.778f;
    case 119: return 0.722f;
    default: break;
  }
  if (code >= 48 && code <= 57) return 0.5f;
  if (code >= 65 && code <= 90) return 0.667f;
  if (code >= 97 && code <= 122) return 0.444f;
  return 0.5f;
}

}  // namespace

std::string base14_family_name(std::string_view base_font_name) {
  std::string family = normalize_base_font_name(std::string(base_font_name));
  for (char& c : family) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return family;
}

PelFamilyAscentDescent base14_family_ascent_descent(std::string_view base_font_name) {
  const std::string family = base14_family_name(base_font_name);
  for (const FamilyMetrics& entry : kFamilies) {
    if (contains(family, entry.word)) return entry.metrics;
  }
  return kSansMetrics;
}

PelFontVerticalMetrics base14_vertical_metrics(std::string_view base_font_name) {
  const PelFamilyAscentDescent family = base14_family_ascent_descent(base_font_name);
  PelFontVerticalMetrics metrics;
  metrics.ascent = family.ascent;
  metrics.descent = family.descent;
  return metrics;
}

float base14_default_width(std::string_view base_font_name, uint32_t code) {
  const std::string family = base14_family_name(base_font_name);
  const bool times = contains(family, "times");
  // A name holding "dingbats" without "zapf" is not symbolic here and reads the sans table.
  const bool symbolic = contains(family, "symbol") || contains(family, "zapfdingbats");
  // Courier is tested first, so every code, even one above 255, gets 0.6.
  if (contains(family, "courier")) return 0.6f;
  // Codes above 255 never reach the per-code tables.
  if (code > 255) return times || symbolic ? 0.5f : 0.55f;
  if (times) return times_width(code);
  if (symbolic) return 0.5f;
  return sans_default_widths[code];
}

}  // namespace PelExtract
