/*
 * Checks PDF bytes with qpdf by writing them to a temporary file, running "qpdf --check" through a
 * shell pipe, collecting its combined output and deleting the file afterwards.
 */
#include "tests/engine/support/qpdf_check.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace PelTest {

bool qpdf_available() { return std::system("command -v qpdf >/dev/null 2>&1") == 0; }

bool qpdf_check(std::string_view pdf, std::string* report) {
  // The process id plus this per-call counter keeps temporary names distinct across calls and
  // concurrent test processes.
  static int counter = 0;
  const auto path = std::filesystem::temp_directory_path() /
                    ("pellura_qpdf_" + std::to_string(getpid()) + "_" + std::to_string(counter++) +
                     ".pdf");
  std::ofstream(path, std::ios::binary).write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  const std::string command = "qpdf --check '" + path.string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::array<char, 4096> chunk{};
  size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
  // A zero status from pclose means qpdf exited cleanly.
  const int status = pclose(pipe);
  std::filesystem::remove(path);
  if (report != nullptr) *report = output;
  return status == 0;
}

}  // namespace PelTest
