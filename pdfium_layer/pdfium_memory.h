// pdfium's own allocations, bounded per call. pdfium ends the process (or throws an exception of
// its own C++ runtime, which this program cannot name) when an allocation fails, and a page whose
// forms draw each other takes all the memory there is. Its calls to the C allocator are routed
// through this unit: inside a bounded call an allocation past the call's allowance, or one the
// system refuses, throws std::bad_alloc through pdfium's frames to the caller. pdfium is built
// without exceptions, so the frames unwound run none of their guards: the depth counters they
// would have lowered are put back (pdfium_depth_counters.h), and what they held stays allocated.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "pdfium_layer/pdfium_depth_counters.h"

namespace PelPdfium {

// Routes the library's malloc, calloc, realloc, aligned allocations and free through this unit,
// each to the allocator the library was bound to. False, and nothing routed, when its relocations
// or its depth counters cannot be read: pdfium then allocates as before, unbounded, and no call
// is unwound through it.
bool route_pdfium_allocations(void* library_handle, const std::string& library_path);

// Whether route_pdfium_allocations succeeded: calls are bounded.
bool pdfium_allocations_bounded();

// Bytes pdfium holds now, as the routed allocator counts them.
uint64_t pdfium_bytes_held();

// The growth of pdfium's memory one call may make: `expected` (what the caller's measures say it
// needs) with kPdfiumCallGrowth beside it, within what the address space limit leaves after a
// reserve (kPdfiumReserve, or half of what is left when that is less).
uint64_t pdfium_call_allowance(uint64_t expected);

// A test's cap on every later allowance (0: none), so that a failure can be made where wanted.
void cap_pdfium_call_allowance_for_testing(uint64_t bytes);

// Bounds pdfium's allocations made on this thread while it lives; made with lock_pdfium held, as
// every pdfium call is. Nested scopes keep the tighter bound. The first allocation refused spends
// the scope: the frames unwound after it (and the holders the caller closes on the way out)
// allocate unbounded.
struct PdfiumAllowanceScope {
  explicit PdfiumAllowanceScope(uint64_t allowance);
  ~PdfiumAllowanceScope();
  PdfiumAllowanceScope(const PdfiumAllowanceScope&) = delete;
  PdfiumAllowanceScope& operator=(const PdfiumAllowanceScope&) = delete;
  // pdfium's frames were unwound: its depth counters are set back to their values at the start.
  void recover_after_failure();

  // The bound of the scope around this one.
  bool outer_active;
  bool outer_spent;
  uint64_t outer_ceiling;
  const void* outer_thread;
  PdfiumDepthValues depths_at_start;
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
    scope.recover_after_failure();
    return false;
  } catch (const std::exception&) {
    throw;  // the caller's own
  } catch (...) {
    // pdfium's own runtime throws its bad_alloc, a type foreign to this program: nothing else
    // leaves pdfium, which is built without exceptions.
    scope.recover_after_failure();
    return false;
  }
}

}  // namespace PelPdfium
