// The fixed messages of pdfium calls that fail for want of memory or of what the module is
// willing to hand back, shared by the calls and the worker that answers for them.
#pragma once

namespace PelPdfium {

// The failure message of a call whose own allocations failed; the worker answering it is
// replaced, and the module raises MemoryError.
inline constexpr const char* kOutOfMemory = "out of memory";

// The message of a page whose drawings are more than are listed (paths, dash arrays), or whose
// render ran past its own time limit.
inline constexpr const char* kPageOverBudget = "page exceeds the drawing budget";

}  // namespace PelPdfium
