#pragma once

// The lookup table of an Indexed colour-space array: its fourth element.

#include <cstdint>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPaletteLookup {
  bool found = false;              // the array is Indexed and its lookup element was readable
  std::vector<uint8_t> bytes;      // an inline hexadecimal or literal string, decoded
  int32_t stream_object = -1;      // the lookup stream when the element is a reference
};

// Reads the lookup element of "[/Indexed base hival lookup]" (or "/I"); any other array, or a
// lookup element that is neither a string nor a reference, gives `found` false.
PelPaletteLookup indexed_palette_lookup(std::string_view color_space_array);

}  // namespace PelExtract
