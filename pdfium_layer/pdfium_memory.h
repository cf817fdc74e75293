// pdfium's own allocations, bounded per call. pdfium ends the process (or throws an exception of
// its own C++ runtime, which this program cannot name) when an allocation fails, and a page whose
// forms draw each other takes all the memory there is. Its calls to the C allocator are routed
// through this unit: inside a bounded call an allocation past the call's allowance, or one the
// system refuses, throws std::bad_alloc through pdfium's frames to the caller.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <utility>

namespace PelPdfium {

// Routes the loaded library's malloc, calloc, realloc, aligned allocations and free through this
// unit; false when its relocations cannot be read (pdfium then allocates as before, unbounded).
bool route_pdfium_allocations(void* library_handle);

// Bytes pdfium holds now, as the routed allocator counts them.
uint64_t pdfium_bytes_held();

// The growth of pdfium's memory one call may make: `expected` (what the caller's measures say it
// needs) with kPdfiumCallGrowth beside it, within what the address space limit leaves after
// kPdfiumReserve.
uint64_t pdfium_call_allowance(uint64_t expected);

struct PdfiumAllowanceScope {
  explicit PdfiumAllowanceScope(uint64_t allowance);
  ~PdfiumAllowanceScope();
  PdfiumAllowanceScope(const PdfiumAllowanceScope&) = delete;
  PdfiumAllowanceScope& operator=(const PdfiumAllowanceScope&) = delete;
  uint64_t previous_ceiling;
  bool previous_active;
};

// Runs `work` (which enters pdfium) with pdfium's growth held to `allowance` bytes. False when an
// allocation failed inside: the work was unwound from that point (pdfium's own frames leak what
// they held, at most the allowance) and the caller must drop the pdfium document it used.
template <typename Work>
bool run_within_pdfium_memory(uint64_t allowance, Work&& work) {
  PdfiumAllowanceScope scope(allowance);
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::exception&) {
    throw;  // the caller's own
  } catch (...) {
    // pdfium's own runtime throws its bad_alloc, a type foreign to this program: nothing else
    // leaves pdfium, which is built without exceptions.
    return false;
  }
}

}  // namespace PelPdfium
