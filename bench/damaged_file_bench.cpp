// Damaged files whose cost could grow with the square of their size: objects that lack "endobj",
// and a long chain of cross-reference streams that lack it too. Time and heap of opening each and
// loading every object.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pdf/document.h"

namespace {

size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// 3,000 objects of about 100 bytes, none closed by "endobj", one after another on one line.
std::string objects_without_endobj() {
  std::string pdf = "%PDF-1.7\n";
  for (int n = 1; n <= 3000; ++n) {
    pdf += std::to_string(n) + " 0 obj << /Type /Example /Number " + std::to_string(n) +
           " /Text (an object whose body is never closed by its keyword) >> ";
  }
  std::string table = "xref\n0 3001\n0000000000 65535 f \n";
  for (size_t at = pdf.find(" 0 obj"); at != std::string::npos; at = pdf.find(" 0 obj", at + 1)) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.rfind(' ', at - 1) + 1);
    table += entry;
  }
  const size_t xref = pdf.size();
  return pdf + table + "trailer\n<< /Size 3001 >>\nstartxref\n" + std::to_string(xref) +
         "\n%%EOF\n";
}

// 4,000 cross-reference streams, each naming the one before it by /Prev, none closed by "endobj".
std::string chain_of_xref_streams() {
  std::string pdf = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  size_t previous = 0;
  for (int k = 0; k < 4000; ++k) {
    const size_t offset = pdf.size();
    pdf += std::to_string(k + 2) + " 0 obj\n<< /Type /XRef /Size 2 /W [1 1 1] /Index [1 1] " +
           "/Root 1 0 R" + (k > 0 ? " /Prev " + std::to_string(previous) : std::string()) +
           " /Length 3 >>\nstream\n" + std::string("\x01\x09\x00", 3) + "\nendstream\n";
    previous = offset;
  }
  pdf += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
  return pdf;
}

void measure(const char* name, const std::string& pdf) {
  const size_t heap_before = heap_in_use();
  const auto start = std::chrono::steady_clock::now();
  auto doc = PelExtract::PelPdfDocument::open_from_bytes({pdf.begin(), pdf.end()});
  size_t objects = 0;
  for (const auto& [number, offset] : doc->xref_offsets) {
    objects += doc->load_object(number).has_content() ? 1 : 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: file %.0f KB, %zu objects loaded, %.1f ms, %.1f MB of heap held\n", name,
              pdf.size() / 1e3, objects, seconds * 1e3, (heap_in_use() - heap_before) / 1e6);
}

}  // namespace

int main() {
  measure("objects without endobj", objects_without_endobj());
  measure("chain of 4,000 cross-reference streams without endobj", chain_of_xref_streams());
  return 0;
}
