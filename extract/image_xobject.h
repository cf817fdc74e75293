#pragma once

// Image XObject records of a page and of the forms it uses.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace PelExtract {

struct PelImageXObject {
  int32_t obj_id = -1;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_component = 8;
  std::string color_space;
  std::string filter;
  std::vector<float> decode;
  // Decoded samples, or the stored bytes for filters the object layer does not decode.
  std::shared_ptr<const std::vector<uint8_t>> data;
  std::shared_ptr<const std::vector<uint8_t>> smask;
  std::vector<uint8_t> indexed_palette;
};

using ImageXObjectMap = std::unordered_map<std::string, PelImageXObject>;

}  // namespace PelExtract
