// One-time start-up of the pdfium library, shared by every pdfium user in the process.
#pragma once

namespace PelPdfium {

// Starts pdfium on the first call in the process; later calls return at once.
void ensure_pdfium_started();

// Shuts pdfium down. Registered for process exit by the renderer only.
void destroy_pdfium_library();

}  // namespace PelPdfium
