#include "pdf_fonts/shipped_fonts.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace PelExtract {
namespace {

// The path the dynamic loader recorded for the object holding this function; for a program it
// is the name the program was started by, so it is made absolute against the working directory
// of load time.
std::string locate_shipped_files_directory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&locate_shipped_files_directory), &info) == 0 ||
      info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return {};
  }
  std::error_code error;
  const std::filesystem::path binary = std::filesystem::absolute(info.dli_fname, error);
  if (error) return {};
  return (binary.parent_path() / kShippedFolderName).lexically_normal().string();
}

// Computed while the binary is loaded, before any caller can change the working directory.
const std::string shipped_directory = locate_shipped_files_directory();

std::string shipped_subfolder(const char* name, bool trailing_slash) {
  if (shipped_directory.empty()) return {};
  std::string path = shipped_directory + "/" + name;
  if (trailing_slash) path += '/';
  return path;
}

}  // namespace

std::string shipped_substitute_font_directory() { return shipped_subfolder("urw", true); }

std::string shipped_insertion_font_directory() { return shipped_subfolder("fonts", false); }

}  // namespace PelExtract
