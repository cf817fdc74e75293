// pdfium's process-wide depth counters. pdfium counts how deep its object parser and its renderer
// have recursed in two static integers, each raised on the way in and lowered on the way out by a
// guard on the stack. pdfium is built without exceptions: a call unwound from inside (an
// allocation refused, pdfium_memory.h) skips those guards, the counters stay raised for good, and
// every later document then parses and draws less deep, silently (after one failure deep in a
// form chain, a page whose forms nest 35 deep drew blank). Their addresses are read from the
// library file's symbol table, so that a failed call can put them back as they were.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace PelPdfium {

inline constexpr size_t kPdfiumDepthCounters = 2;

struct PdfiumDepthCounters {
  std::array<int*, kPdfiumDepthCounters> addresses{};
};

using PdfiumDepthValues = std::array<int, kPdfiumDepthCounters>;

// Finds the counters of the library loaded from `library_path` at `load_base` (its link map's
// l_addr). False when the file has no symbol table or lacks either counter (a build other than
// the one shipped): no call may then be unwound through pdfium.
bool find_pdfium_depth_counters(const std::string& library_path, uintptr_t load_base,
                                PdfiumDepthCounters& counters);

PdfiumDepthValues read_depth_counters(const PdfiumDepthCounters& counters);
void restore_depth_counters(const PdfiumDepthCounters& counters, const PdfiumDepthValues& values);

}  // namespace PelPdfium
