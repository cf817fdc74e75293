/*
 * Turns colour components in PDF colour spaces into packed 0xRRGGBB integers. Device gray, RGB and
 * CMYK map by simple formulas. Lab and parsed ICC RGB go through D50 XYZ and a fixed matrix to
 * sRGB, and unit_to_byte companded and rounds the result to bytes. set_color_from_components
 * chooses how to read the values: a Separation or DeviceN tint transform first, then the space's
 * own kind, then its alternate, and last a CMYK reading that accepts any non-empty list. Every
 * path ends in components_to_rgb.
 */
#include "extract/color_conversion.h"

#include <algorithm>
#include <cmath>

namespace PelExtract {
namespace {

// NaN and infinities become 0, so the clamps and pow calls below never see them.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

float srgb_compand(float v) {
  // Negative and NaN linear values give 0. Values above 1 pass through and are clamped later by
  // unit_to_byte. The exponent is 1/2.4, as in the sRGB transfer curve.
  if (!(v > 0.0f)) return 0.0f;
  if (v < 0.0031308f) return v * 12.92f;
  return 1.055f * float(std::pow(double(v), 0.4166666666666667)) - 0.055f;
}

// A fixed matrix takes D50 XYZ to linear sRGB. D50 white (0.9642, 1, 0.8249) comes out near (1, 1,
// 1), so L = 100, a = b = 0 gives 0xFFFFFF.
int32_t d50_xyz_to_srgb(float x, float y, float z) {
  float r = 3.133856f * x - 1.6168667f * y - 0.4906146f * z;
  float g = -0.9787684f * x + 1.9161415f * y + 0.033454f * z;
  float b = 0.0719453f * x - 0.2289914f * y + 1.4052427f * z;
  return rgb_to_packed(srgb_compand(r), srgb_compand(g), srgb_compand(b));
}

float lab_f_inverse(float t) {
  // Inverse of the CIE Lab f: the cube above 0.008856, otherwise the straight segment (116t - 16)
  // / 903.3 that CIE uses near black.
  float cube = t * t * t;
  return cube > 0.008856452f ? cube : (116.0f * t - 16.0f) / 903.2963f;
}

ColorSpaceKind kind_for_output_count(size_t m) {
  // Guesses the kind from how many outputs a tint transform gave. Zero or two outputs give Unset,
  // which components_to_rgb rejects.
  if (m == 1) return ColorSpaceKind::Gray;
  if (m == 3) return ColorSpaceKind::RGB;
  if (m >= 4) return ColorSpaceKind::CMYK;
  return ColorSpaceKind::Unset;
}

}  // namespace

int32_t unit_to_byte(float value) {
  // lroundf rounds half away from zero, so 0.5 becomes 127.5 and then 128.
  value = finite_or_zero(value);
  value = value < 0.0f ? 0.0f : std::min(1.0f, value);
  return int32_t(std::lroundf(value * 255.0f));
}

int32_t rgb_to_packed(float r, float g, float b) {
  return (unit_to_byte(r) << 16) | (unit_to_byte(g) << 8) | unit_to_byte(b);
}

int32_t gray_to_rgb(float gray) {
  int32_t v = unit_to_byte(gray);
  return (v << 16) | (v << 8) | v;
}

int32_t cmyk_to_rgb(float c, float m, float y, float k) {
  auto unit = [](float v) { return std::clamp(finite_or_zero(v), 0.0f, 1.0f); };
  c = unit(c);
  m = unit(m);
  y = unit(y);
  k = unit(k);
  // Pure black ink reads as the dark grey-black that print black looks like on screen.
  if (c <= 1e-6f && m <= 1e-6f && y <= 1e-6f && k >= 0.999f) return 0x231F20;
  // Each channel is 1 minus its ink plus black, capped at 1. With c = 0.25 and k = 0.5, red is 1 -
  // 0.75 = 0.25, which gives byte 64.
  return rgb_to_packed(1.0f - std::min(1.0f, c + k), 1.0f - std::min(1.0f, m + k),
                       1.0f - std::min(1.0f, y + k));
}

int32_t lab_to_rgb(float l, float a, float b, const PelColorSpaceDef* def) {
  // The white point defaults to D50. The space's own white point is used only when all three of
  // its values are positive.
  float xn = 0.9642f, yn = 1.0f, zn = 0.8249f;
  if (def && def->white_point[0] > 0.0f && def->white_point[1] > 0.0f &&
      def->white_point[2] > 0.0f) {
    xn = def->white_point[0];
    yn = def->white_point[1];
    zn = def->white_point[2];
  }
  // Out-of-range L, a and b are clamped first; non-finite ones read as 0.
  l = std::clamp(finite_or_zero(l), 0.0f, 100.0f);
  a = std::clamp(finite_or_zero(a), -128.0f, 127.0f);
  b = std::clamp(finite_or_zero(b), -128.0f, 127.0f);
  float fy = (l + 16.0f) / 116.0f;
  float fx = fy + a / 500.0f;
  float fz = fy - b / 200.0f;
  return d50_xyz_to_srgb(xn * lab_f_inverse(fx), yn * lab_f_inverse(fy), zn * lab_f_inverse(fz));
}

float eval_tone_curve(const PelToneCurve& curve, float value) {
  float x = std::clamp(finite_or_zero(value), 0.0f, 1.0f);
  // Type 1 is a power curve, where a non-positive gamma counts as 1. Type 2 is a sampled table
  // read with linear interpolation. Any other type leaves the value unchanged.
  if (curve.type == 1) {
    float p = curve.gamma > 0.0f ? curve.gamma : 1.0f;
    return std::clamp(finite_or_zero(float(std::pow(double(x), double(p)))), 0.0f, 1.0f);
  }
  if (curve.type == 2) {
    size_t n = curve.table.size();
    if (n == 0) return x;
    if (n == 1) return std::clamp(finite_or_zero(curve.table[0]), 0.0f, 1.0f);
    // With five samples and x = 0.6, f = 2.4, so the result lies 0.4 of the way from table[2] to
    // table[3]. At x = 1, i is the last sample and hi equals lo.
    float f = float(n - 1) * x;
    size_t i = std::min(size_t(std::floor(f)), n - 1);
    float lo = curve.table[i], hi = curve.table[std::min(n - 1, i + 1)];
    return std::clamp(finite_or_zero(lo + (hi - lo) * (f - float(i))), 0.0f, 1.0f);
  }
  return x;
}

int32_t icc_rgb_to_srgb(const PelColorSpaceDef* def, float r, float g, float b) {
  // Without a parsed profile the values are taken as sRGB as they are. Otherwise each channel goes
  // through its tone curve, then through the 3x3 matrix, row by row, to X, Y and Z.
  if (!def || !def->icc_parsed) return rgb_to_packed(r, g, b);
  float rr = eval_tone_curve(def->trc[0], r);
  float gg = eval_tone_curve(def->trc[1], g);
  float bb = eval_tone_curve(def->trc[2], b);
  const auto& m = def->icc_matrix;
  return d50_xyz_to_srgb(m[0] * rr + m[1] * gg + m[2] * bb, m[3] * rr + m[4] * gg + m[5] * bb,
                         m[6] * rr + m[7] * gg + m[8] * bb);
}

bool components_to_rgb(ColorSpaceKind kind, const std::vector<float>& c,
                       const PelColorSpaceDef* def, int32_t& color) {
  size_t n = c.size();
  if (n == 0) return false;
  switch (kind) {
    case ColorSpaceKind::Gray:
      color = gray_to_rgb(c[0]);
      return true;
    case ColorSpaceKind::RGB:
      // A short list of a device kind falls back to reading its first value as gray.
      color = n >= 3 ? rgb_to_packed(c[0], c[1], c[2]) : gray_to_rgb(c[0]);
      return true;
    case ColorSpaceKind::CMYK:
      if (n >= 4)
        color = cmyk_to_rgb(c[0], c[1], c[2], c[3]);
      else if (n == 3)
        color = rgb_to_packed(c[0], c[1], c[2]);
      else
        color = gray_to_rgb(c[0]);
      return true;
    case ColorSpaceKind::Lab:
      if (n < 3) return false;
      color = lab_to_rgb(c[0], c[1], c[2], def);
      return true;
    case ColorSpaceKind::ICCBased:
      if (!def) return false;
      // A parsed profile is used only when there are at least three values. Otherwise the space's
      // component count chooses a device reading; one component goes to gray through the recursive
      // call.
      if (def->icc_parsed && n >= 3) {
        color = icc_rgb_to_srgb(def, c[0], c[1], c[2]);
        return true;
      }
      if (def->components == 1) return components_to_rgb(ColorSpaceKind::Gray, c, def, color);
      if (def->components == 3 && n >= 3) {
        color = rgb_to_packed(c[0], c[1], c[2]);
        return true;
      }
      if (def->components == 4 && n >= 4) {
        color = cmyk_to_rgb(c[0], c[1], c[2], c[3]);
        return true;
      }
      return false;
    // Unset, Pattern, Separation, DeviceN, Indexed and other kinds are not converted here.
    default:
      return false;
  }
}

bool eval_tint_transform(const PelColorSpaceDef& def, const std::vector<float>& inputs,
                         std::vector<float>& outputs) {
  return eval_pdf_function(def.tint, inputs, outputs);
}

bool set_color_from_components(const PelColorSpaceDef& space, const std::vector<float>& values,
                               int32_t& color) {
  if (values.empty()) return false;
  ColorSpaceKind k = space.kind;
  bool converted = false;
  // A pattern space that has an underlying space is read in that space.
  if (k == ColorSpaceKind::Pattern && space.alt_kind != ColorSpaceKind::Unset) k = space.alt_kind;
  if (k == ColorSpaceKind::ICCBased) {
    // Only a parsed three-component profile stays ICCBased. Other ICC spaces are read as the
    // device kind that matches their component count.
    if (!(space.icc_parsed && space.components == 3)) {
      if (space.components == 1) k = ColorSpaceKind::Gray;
      else if (space.components == 3) k = ColorSpaceKind::RGB;
      else if (space.components == 4) k = ColorSpaceKind::CMYK;
    }
  } else if (k != ColorSpaceKind::Pattern) {
    if (k == ColorSpaceKind::Separation || k == ColorSpaceKind::DeviceN) {
      std::vector<float> out;
      // The outputs are read in the alternate kind, or in the kind guessed from their count, with
      // a temporary definition sized to them. Both that kind and alt_kind are tried.
      if (space.tint.valid && eval_tint_transform(space, values, out) && !out.empty()) {
        ColorSpaceKind t = space.alt_kind != ColorSpaceKind::Unset ? space.alt_kind
                                                                   : kind_for_output_count(out.size());
        PelColorSpaceDef temp = make_color_space_def(
            t, space.alt_components >= 1 ? space.alt_components : int32_t(out.size()));
        if (components_to_rgb(t, out, &temp, color) ||
            components_to_rgb(space.alt_kind, out, &temp, color))
          return true;
      }
      // Without a usable transform, a single tint maps directly: as K ink for a CMYK alternate, or
      // as 1 - v for a gray one, so tint 1 is black.
      if (values.size() == 1) {
        float v = values[0];
        if (space.alt_kind == ColorSpaceKind::CMYK) {
          converted = components_to_rgb(ColorSpaceKind::CMYK, {0.0f, 0.0f, 0.0f, v}, nullptr, color);
        } else if (space.alt_kind == ColorSpaceKind::Gray) {
          converted = components_to_rgb(ColorSpaceKind::Gray, {1.0f - v}, nullptr, color);
        }
        if (converted) return true;
      }
    }
    // Otherwise the input values themselves are read in the alternate space.
    if ((k == ColorSpaceKind::Separation || k == ColorSpaceKind::DeviceN ||
         k == ColorSpaceKind::Indexed) &&
        space.alt_kind != ColorSpaceKind::Unset)
      k = space.alt_kind;
  }
  // The final CMYK reading succeeds for any non-empty list, so this function returns false only on
  // empty input.
  if (components_to_rgb(k, values, &space, color) ||
      components_to_rgb(space.alt_kind, values, &space, color))
    return true;
  // The CMYK reading takes any count: four or more as CMYK, three as RGB, fewer as gray.
  return components_to_rgb(ColorSpaceKind::CMYK, values, nullptr, color);
}

bool set_color_from_operands(const PelColorSpaceDef& space,
                             std::span<const PelContentValue> operands, int32_t& color) {
  std::vector<float> values;
  // Non-number operands are skipped. If none are left, the colour stays unchanged and false is
  // returned.
  for (const PelContentValue& operand : operands)
    if (operand.type == kContentNumber) values.push_back(float(operand.number));
  return set_color_from_components(space, values, color);
}

}  // namespace PelExtract
