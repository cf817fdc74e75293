// Loading of libpdfium.so from the folder shipped beside the program or module that holds this
// code (pellura_core.libs/), into a symbol scope of its own.
#pragma once

#include <string>

namespace PelPdfium {

// Loads the library and resolves every function of fpdf() on the first call; later calls return
// the first call's answer. On failure `error` (when given) receives the loader's message.
bool load_pdfium_library(std::string* error = nullptr);

}  // namespace PelPdfium
