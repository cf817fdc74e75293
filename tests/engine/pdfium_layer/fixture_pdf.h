// Fixture PDFs for the pdfium layer tests, written by the shared test writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "tests/engine/support/pdf_writer.h"

namespace PelPdfiumTest {

using PelTest::stream_object;
using PelTest::write_pdf;

// One page per content stream, each `width` x `height`, sharing resources: the font /F1
// (Helvetica), the 2 x 2 RGB image /Im1 and the graphics state /Clear (fill alpha 0).
inline std::string simple_pdf(const std::vector<std::string>& page_contents, double width = 612,
                              double height = 792) {
  const size_t first_page = 6;
  std::string kids;
  for (size_t i = 0; i < page_contents.size(); ++i)
    kids += std::to_string(first_page + 2 * i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_contents.size()) +
          " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream_object("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8",
                    std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12)),
      "<< /Type /ExtGState /ca 0 >>",
  };
  char box[96];
  std::snprintf(box, sizeof box, "[0 0 %g %g]", width, height);
  for (size_t i = 0; i < page_contents.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(box) +
                      " /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >>"
                      " /ExtGState << /Clear 5 0 R >> >> /Contents " +
                      std::to_string(first_page + 2 * i + 1) + " 0 R >>");
    objects.push_back(stream_object("", page_contents[i]));
  }
  return write_pdf(objects);
}

inline std::span<const uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}


// A fresh directory removed with everything in it at the end of the test.
struct ScratchDir {
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellura-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

}  // namespace PelPdfiumTest
