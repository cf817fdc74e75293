/*
 * Maps colour-space family names and kinds to default definitions with their component counts, and
 * resolves the name that a cs or CS operand gives. A family name wins over a resource entry of the
 * same name, and an unknown name leaves the current space as it was.
 */
#include "extract/color_space.h"

namespace PelExtract {

int32_t color_kind_components(ColorSpaceKind kind) {
  switch (kind) {
    case ColorSpaceKind::Gray: return 1;
    case ColorSpaceKind::RGB: return 3;
    case ColorSpaceKind::Lab: return 3;
    case ColorSpaceKind::CMYK: return 4;
    // Kinds whose count depends on their parameters (ICCBased, Separation, DeviceN, Indexed), as
    // well as Pattern and Unset, get 0 here.
    default: return 0;
  }
}

PelColorSpaceDef make_color_space_def(ColorSpaceKind kind, int32_t count) {
  PelColorSpaceDef def;
  def.kind = kind;
  // A negative count asks for the kind's default: make_color_space_def(CMYK, -1) gives 4
  // components.
  def.components = count >= 0 ? count : color_kind_components(kind);
  return def;
}

PelColorSpaceDef color_space_family(std::string_view name) {
  if (name == "DeviceGray" || name == "G" || name == "CalGray")
    return make_color_space_def(ColorSpaceKind::Gray, 1);
  if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB")
    return make_color_space_def(ColorSpaceKind::RGB, 3);
  if (name == "Lab") return make_color_space_def(ColorSpaceKind::Lab, 3);
  if (name == "DeviceCMYK" || name == "CMYK") return make_color_space_def(ColorSpaceKind::CMYK, 4);
  if (name == "Pattern") return make_color_space_def(ColorSpaceKind::Pattern, 0);
  // Any other name gives kind Unset with 0 components, which callers test to fall back to resource
  // entries.
  return PelColorSpaceDef{};
}

PelColorSpaceDef resolve_color_space_by_name(const ColorSpaceMap& map, std::string_view name,
                                             const PelColorSpaceDef& current) {
  PelColorSpaceDef family = color_space_family(name);
  if (family.kind != ColorSpaceKind::Unset) return family;
  // The map is keyed by std::string, so the view is copied into a string for the lookup.
  auto it = map.find(std::string(name));
  if (it != map.end()) return it->second;
  return current;
}

}  // namespace PelExtract
