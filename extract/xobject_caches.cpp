#include "extract/xobject_caches.h"

#include "pdf/document.h"

namespace PelExtract {

PelXObjectCaches& xobject_caches_of(PelPdfDocument& document) {
  std::lock_guard lock(document.object_mutex);
  if (!document.xobject_caches) document.xobject_caches = std::make_shared<PelXObjectCaches>();
  return *document.xobject_caches;
}

}  // namespace PelExtract
