/*
 * Gives the page count from whichever page list is filled, and finds the catalog's number: the
 * last trailer's /Root reference first, else the first whole "/Root" key of the file.
 */
#include "pdf/document.h"

#include "pdf/dict_text.h"
#include "pdf/text_primitives.h"

namespace PelExtract {

uint64_t PelPdfDocument::page_count() const {
  return page_objects.empty() ? fallback_pages.size() : page_objects.size();
}

void PelPdfDocument::discover_catalog() {
  if (root_object >= 1) return;
  const std::string_view image = bytes();
  // Seven bytes at least, the length of "trailer".
  if (data_size > 6) {
    const size_t trailer = image.rfind("trailer");
    if (trailer != std::string_view::npos) {
      root_object = reference_of_key(image.substr(trailer), "/Root");
    }
  }
  if (root_object > 0) return;
  root_object = -1;
  // Last resort: the first "/Root" key anywhere in the file.
  for (size_t p = image.find("/Root"); p != std::string_view::npos;
       p = image.find("/Root", p + 5)) {
    const size_t after = p + 5;
    // A longer name such as "/RootX" is not the key, so the search moves on.
    if (after < image.size() && !is_text_whitespace(static_cast<uint8_t>(image[after])) &&
        !is_pdf_delimiter(static_cast<uint8_t>(image[after]))) {
      continue;
    }
    const size_t q = skip_text_whitespace(image, after);
    int32_t number = 0;
    int32_t generation = 0;
    if (parse_reference(image.substr(q, 64), &number, &generation)) root_object = number;
    // Only the first whole key is tried; without a reference after it, the catalog stays -1.
    return;
  }
}

}  // namespace PelExtract
