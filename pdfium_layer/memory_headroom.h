// pdfium ends the process when one of its own allocations fails. Before a call that makes it
// allocate, the address space it will need is made sure of, so that running short is an error
// the caller sees and the document stays as it was.
#pragma once

#include <cstdint>

namespace PelPdfium {

// The failure message of a call refused for want of memory; the Python layer raises MemoryError.
inline constexpr const char* kOutOfMemory = "out of memory";

// Whether `bytes` more than pdfium's working room (kPdfiumWorkingRoom) can be mapped now.
bool has_room_for(uint64_t bytes);

}  // namespace PelPdfium
