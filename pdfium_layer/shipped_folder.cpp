#include "pdfium_layer/shipped_folder.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace PelPdfium {

namespace {

// The file of the module or program this function was linked into.
std::string own_binary_path() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<const void*>(&own_binary_path), &info,
              reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
    return {};
  }
  // The main program's entry carries no name.
  if (map->l_name != nullptr && map->l_name[0] != '\0') return map->l_name;
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length > 0 && static_cast<size_t>(length) < path.size()) {
    path.resize(static_cast<size_t>(length));
    return path;
  }
  // Without /proc (a chroot or container that lacks it) the path the program was started by
  // tells, when it was a whole one: the module starts its workers by their whole path.
  const auto* started_as = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (started_as != nullptr && started_as[0] == '/') return started_as;
  return {};
}

}  // namespace

std::string own_binary_folder() {
  const std::string binary = own_binary_path();
  // A path of the current folder's names another file once the process changes folder.
  if (binary.empty() || binary[0] != '/') return {};
  const size_t slash = binary.rfind('/');
  return binary.substr(0, slash + 1);
}

}  // namespace PelPdfium
