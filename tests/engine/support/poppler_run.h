// Runs poppler's pdftotext and pdftoppm on PDF bytes, as independent readers of written output.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace PelTest {

// `output` follows the file name: "-" for pdftotext, nothing for pdftoppm (both then write to
// standard output).
inline std::string run_on_pdf(std::string_view pdf, const std::string& tool_and_options,
                              const std::string& output_argument) {
  static int counter = 0;
  const auto path = std::filesystem::temp_directory_path() /
                    ("pellura_poppler_" + std::to_string(getpid()) + "_" +
                     std::to_string(counter++) + ".pdf");
  std::ofstream(path, std::ios::binary).write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  const std::string command = tool_and_options + " '" + path.string() + "' " + output_argument + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> chunk{};
    size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
    pclose(pipe);
  }
  std::filesystem::remove(path);
  return output;
}

inline std::string pdf_text(std::string_view pdf, int page_number = 1) {
  const std::string page = std::to_string(page_number);
  return run_on_pdf(pdf, "pdftotext -f " + page + " -l " + page, "-");
}

// One page rendered at 72 dpi as 8-bit RGB rows (a binary PPM read back).
struct RenderedPage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  std::array<uint8_t, 3> at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline RenderedPage render_page(std::string_view pdf) {
  const std::string ppm = run_on_pdf(pdf, "pdftoppm -r 72 -f 1 -l 1 -singlefile", "");
  RenderedPage page;
  int maxval = 0;
  int consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &page.width, &page.height, &maxval, &consumed) != 3) {
    return {};
  }
  const size_t start = static_cast<size_t>(consumed) + 1;
  const size_t size = static_cast<size_t>(page.width) * static_cast<size_t>(page.height) * 3;
  if (ppm.size() < start + size) return {};
  page.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start),
                  ppm.begin() + static_cast<std::ptrdiff_t>(start + size));
  return page;
}

}  // namespace PelTest
