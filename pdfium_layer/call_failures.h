// The fixed messages of pdfium calls that fail for want of memory, shared by the calls and the
// worker that answers for them.
#pragma once

namespace PelPdfium {

// The failure message of a call whose own allocations failed; the worker answering it is
// replaced, and the module raises MemoryError.
inline constexpr const char* kOutOfMemory = "out of memory";

}  // namespace PelPdfium
