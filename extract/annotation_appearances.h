#pragma once
// The appearance streams a renderer draws for a page's annotations.

#include <cstdint>
#include <vector>

#include "pdf/dict_text.h"

namespace PelExtract {

struct PelPdfDocument;

struct PelAnnotationAppearance {
  int32_t stream = 0;  // object number of the appearance's form
  PelBox rect{};       // the annotation's /Rect, onto which the form's box is mapped
};

// The normal appearance (/AP /N) of every annotation the page object lists in /Annots (written
// inline or as an array object, each annotation by reference or as a dictionary), as pdfium
// picks it: the stream /N names, or from a state dictionary the state /AS names, else the one the
// field value /V (the annotation's or a parent's) names, else /Off. Form fields (Widgets) are
// left out, as a render without a form environment leaves them, and so are annotations without
// an appearance.
std::vector<PelAnnotationAppearance> appearance_streams(PelPdfDocument& document,
                                                        int32_t page_object);

}  // namespace PelExtract
