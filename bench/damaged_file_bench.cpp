// Damaged files whose cost could grow with the square of their size: objects that lack "endobj",
// and a long chain of cross-reference streams that lack it too. Time and heap of opening each and
// loading every object (best of kRounds), beside the same file with every "endobj" in place.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "pdf/document.h"

namespace {

constexpr int kRounds = 5;

size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// 3,000 objects of about 100 bytes, one after another on one line, none closed by "endobj"
// unless `closed`.
std::string objects_without_endobj(bool closed) {
  std::string pdf = "%PDF-1.7\n";
  for (int n = 1; n <= 3000; ++n) {
    pdf += std::to_string(n) + " 0 obj << /Type /Example /Number " + std::to_string(n) +
           " /Text (an object whose body is never closed by its keyword) >> ";
    if (closed) pdf += "endobj ";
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

// 4,000 cross-reference streams, each naming the one before it by /Prev, none closed by "endobj"
// unless `closed`.
std::string chain_of_xref_streams(bool closed) {
  std::string pdf = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  size_t previous = 0;
  for (int k = 0; k < 4000; ++k) {
    const size_t offset = pdf.size();
    pdf += std::to_string(k + 2) + " 0 obj\n<< /Type /XRef /Size 2 /W [1 1 1] /Index [1 1] " +
           "/Root 1 0 R" + (k > 0 ? " /Prev " + std::to_string(previous) : std::string()) +
           " /Length 3 >>\nstream\n" + std::string("\x01\x09\x00", 3) + "\nendstream\n" +
           (closed ? "endobj\n" : "");
    previous = offset;
  }
  pdf += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
  return pdf;
}

struct Opened {
  double seconds = 0.0;
  size_t objects = 0;
  size_t heap = 0;
};

Opened open_and_load_all(const std::string& pdf) {
  Opened opened;
  opened.seconds = PelBench::best_seconds(kRounds, [&] {
    const size_t heap_before = heap_in_use();
    auto doc = PelExtract::PelPdfDocument::open_from_bytes({pdf.begin(), pdf.end()});
    opened.objects = 0;
    for (const auto& [number, offset] : doc->xref_offsets) {
      opened.objects += doc->load_object(number).has_content() ? 1 : 0;
    }
    opened.heap = heap_in_use() - heap_before;
  });
  return opened;
}

void measure(const char* name, const std::string& damaged, const std::string& sound) {
  const Opened ours = open_and_load_all(damaged);
  const Opened peer = open_and_load_all(sound);
  std::printf("%s: file %.0f KB, %zu objects loaded, %.1f ms (%s), %.1f MB of heap held\n", name,
              damaged.size() / 1e3, ours.objects, ours.seconds * 1e3,
              PelBench::ratio_to(ours.seconds, peer.seconds, "with endobj").c_str(),
              ours.heap / 1e6);
}

}  // namespace

int main() {
  measure("objects without endobj", objects_without_endobj(false), objects_without_endobj(true));
  measure("chain of 4,000 cross-reference streams without endobj", chain_of_xref_streams(false),
          chain_of_xref_streams(true));
  return 0;
}
