#pragma once
// A page's geometry: media box, visible crop box and /Rotate, inherited through /Parent.

#include <cstdint>

#include "extract/text_page.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelPageBox {
  PelBox media_box{0.0f, 0.0f, 595.0f, 842.0f};  // as written, corners not reordered
  // The visible part: the crop box as written when it lies inside the media box, else its
  // intersection with the media box (normalised); the media box when the page gives none or the
  // two do not overlap. Without a media box in the file the crop box stays as written.
  PelBox crop_box{0.0f, 0.0f, 595.0f, 842.0f};
  int32_t rotate = 0;                             // as written, not normalised
};

// The box record of a page of `page_objects`; the defaults for any other index. The fallback page
// list is not consulted.
PelPageBox collect_page_box(PelPdfDocument& document, int32_t page_index);

}  // namespace PelExtract
