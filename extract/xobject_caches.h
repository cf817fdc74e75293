#pragma once

// Form and image collections kept for a document's life, guarded by its object mutex (shared by
// lookups, taken alone by inserts).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extract/form_xobject.h"
#include "extract/image_xobject.h"
#include "extract/page_resources.h"
#include "pdf/document.h"

namespace PelExtract {

// An image's data as the object layer decoded it, and what it holds.
struct PelImageSamples {
  std::shared_ptr<const std::vector<uint8_t>> data;
  PelImageData kind = PelImageData::samples;
};

// The latest page content stream decoded past kContentSharedBytes, kept whole (followed by the line
// feed a page's content ends with) for the pages that draw it too: one that inflates to hundreds
// of megabytes, shared by every page, is inflated once, and one such stream is kept at a time.
struct PelKeptPageContent {
  int32_t number = 0;  // its object
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  int32_t decoding = 0;  // the object whose content the turn's holder is decoding, or 0
};

struct PelXObjectCaches {
  PelKeptPageContent large_page_content;
  std::unordered_map<int32_t, std::shared_ptr<const FormXObjectMap>> page_form_maps;
  std::unordered_map<std::string, std::shared_ptr<const FormXObjectMap>> resources_form_maps;
  // Resources texts whose form collection left forms out.
  std::unordered_set<std::string> resources_missing_forms;
  std::unordered_map<int32_t, std::shared_ptr<const std::vector<uint8_t>>> form_contents;
  // Whether each filter decoded a form's content, where it was decoded with the form's own
  // dictionary.
  std::unordered_map<int32_t, bool> form_contents_decode;
  // Image records with their samples, and without (for reads that show no pictures).
  std::unordered_map<int32_t, std::shared_ptr<const ImageXObjectMap>> page_image_maps;
  std::unordered_map<std::string, std::shared_ptr<const ImageXObjectMap>> resources_image_maps;
  std::unordered_map<int32_t, std::shared_ptr<const ImageXObjectMap>> page_image_records;
  std::unordered_map<std::string, std::shared_ptr<const ImageXObjectMap>> resources_image_records;
  std::unordered_map<int32_t, PelImageSamples> image_data_cache;
};

// The document's caches, made on first use; they are read and written under its object mutex.
PelXObjectCaches& xobject_caches_of(PelPdfDocument& document);

// A page's map through the two caches, by page index and then by the page's resource text (pages
// sharing resources share one map). Lookups share the document's object mutex and inserts take it
// alone; `build(resources)` runs without it, and when another thread stored a map meanwhile the
// first stored one is kept. Every page of a whole-document read comes here once, on every worker:
// a page found through its resources is remembered by its index only when nobody else holds the
// mutex (its resources find the map again next time), so that the workers do not queue for it.
template <typename Map, typename Build>
std::shared_ptr<const Map> cached_page_xobject_map(
    PelPdfDocument& document, int32_t page_index,
    std::unordered_map<int32_t, std::shared_ptr<const Map>>& by_page,
    std::unordered_map<std::string, std::shared_ptr<const Map>>& by_resources, Build build) {
  {
    std::lock_guard lock(document.object_mutex);
    if (auto it = by_page.find(page_index); it != by_page.end()) return it->second;
  }
  const std::string resources = page_resources_text(document, page_index);
  std::shared_ptr<const Map> map;
  if (resources.empty()) {
    map = std::make_shared<const Map>();
  } else {
    {
      std::lock_guard lock(document.object_mutex);
      if (auto it = by_resources.find(resources); it != by_resources.end()) map = it->second;
    }
    if (!map) {
      auto built = std::make_shared<const Map>(build(resources));
      std::lock_guard lock(document.object_mutex);
      map = by_resources.emplace(resources, std::move(built)).first->second;
      return by_page.emplace(page_index, map).first->second;
    }
  }
  std::unique_lock lock(document.object_mutex, std::try_to_lock);
  if (lock.owns_lock()) return by_page.emplace(page_index, map).first->second;
  return map;
}

}  // namespace PelExtract
