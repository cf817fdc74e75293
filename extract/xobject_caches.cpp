/*
 * Returns the document's XObject caches, made exactly once by std::call_once, so concurrent first
 * callers share one instance.
 */
#include "extract/xobject_caches.h"

#include <mutex>

#include "pdf/document.h"

namespace PelExtract {

PelXObjectCaches& xobject_caches_of(PelPdfDocument& document) {
  std::call_once(document.xobject_caches_made,
                 [&] { document.xobject_caches = std::make_shared<PelXObjectCaches>(); });
  return *document.xobject_caches;
}

}  // namespace PelExtract
