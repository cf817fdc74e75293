#include "extract/page_box.h"

#include "pdf/document.h"

namespace PelExtract {

PelPageBox collect_page_box(PelPdfDocument&, int32_t) { return {}; }

}  // namespace PelExtract
