#pragma once

// Colour operands in a colour space to packed 0xRRGGBB.

#include <cstdint>
#include <span>
#include <vector>

#include "extract/color_space.h"
#include "pdf/content_operands.h"

namespace PelExtract {

// Clamped to [0, 1], times 255, rounded half away from zero; a non-finite value counts as 0.
int32_t unit_to_byte(float value);

int32_t rgb_to_packed(float r, float g, float b);
int32_t gray_to_rgb(float gray);
int32_t cmyk_to_rgb(float c, float m, float y, float k);
int32_t lab_to_rgb(float l, float a, float b, const PelColorSpaceDef* def);
int32_t icc_rgb_to_srgb(const PelColorSpaceDef* def, float r, float g, float b);
float eval_tone_curve(const PelToneCurve& curve, float value);

// False when the list does not fit the kind.
bool components_to_rgb(ColorSpaceKind kind, const std::vector<float>& components,
                       const PelColorSpaceDef* def, int32_t& color);

bool eval_tint_transform(const PelColorSpaceDef& def, const std::vector<float>& inputs,
                         std::vector<float>& outputs);

// The colour that sc, scn, SC or SCN with these number operands set in `space`; false, with
// `color` unchanged, when there are no numbers.
bool set_color_from_components(const PelColorSpaceDef& space, const std::vector<float>& components,
                               int32_t& color);

// sc, scn, SC and SCN: the number operands, in order, narrowed to 32-bit floats (names such as a
// pattern name are skipped), through set_color_from_components.
bool set_color_from_operands(const PelColorSpaceDef& space,
                             std::span<const PelContentValue> operands, int32_t& color);

}  // namespace PelExtract
