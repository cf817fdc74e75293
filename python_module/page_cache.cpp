#include "python_module/page_cache.h"

#include <map>
#include <mutex>

#include "extract/xobject_caches.h"
#include "pdf/document.h"

namespace PelPython {

void release_page_caches(PelExtract::PelPdfDocument& document) {
  // Swapped with empty containers so that their memory is returned, not only their elements.
  document.object_cache.clear();
  std::lock_guard lock(document.object_mutex);
  if (document.xobject_caches) *document.xobject_caches = PelExtract::PelXObjectCaches{};
}

}  // namespace PelPython
