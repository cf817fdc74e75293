// Release of a document's page-level caches, so a long run over a large document keeps its
// memory flat.
#pragma once

namespace PelExtract {
struct PelPdfDocument;
}

namespace PelPython {

// Empties the object cache and the form and image caches (page maps, form contents, decoded
// image data) under the document's object lock. Pages being read on other threads keep the
// shared maps they already took; later reads rebuild what they need. The per-font analyses stay.
void release_page_caches(PelExtract::PelPdfDocument& document);

}  // namespace PelPython
