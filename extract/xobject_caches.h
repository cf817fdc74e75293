#pragma once

// Form and image collections kept for a document's life, guarded by its object mutex.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/form_xobject.h"
#include "extract/image_xobject.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelXObjectCaches {
  std::unordered_map<int32_t, std::shared_ptr<const FormXObjectMap>> page_form_maps;
  std::unordered_map<std::string, std::shared_ptr<const FormXObjectMap>> resources_form_maps;
  std::unordered_map<int32_t, std::shared_ptr<const std::vector<uint8_t>>> form_contents;
  std::unordered_map<int32_t, std::shared_ptr<const ImageXObjectMap>> page_image_maps;
  std::unordered_map<std::string, std::shared_ptr<const ImageXObjectMap>> resources_image_maps;
  std::unordered_map<int32_t, std::shared_ptr<const std::vector<uint8_t>>> image_data_cache;
};

// The document's caches, made on first use; they are read and written under its object mutex.
PelXObjectCaches& xobject_caches_of(PelPdfDocument& document);

}  // namespace PelExtract
