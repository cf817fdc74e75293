#include "pdfium_layer/pdfium_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <mutex>

#include "pdfium_layer/fpdf_api.h"
#include "pdfium_layer/pdfium_memory.h"

namespace PelPdfium {

namespace {

constexpr const char* kShippedLibraryPath = "pellura_core.libs/libpdfium.so";

// The library's own operator new, C++ runtime and FreeType must serve the library alone: loaded
// locally its symbols join no other object's lookup, and with deep binding its own references
// resolve to its own definitions before those of the program. The address sanitizer's runtime
// refuses deep binding; its preloaded allocator then serves pdfium as it serves everything else.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

struct LoadedLibrary {
  FpdfFunctions functions;
  bool loaded = false;
  std::string error;
};

LoadedLibrary& loaded_library() {
  static LoadedLibrary library;
  return library;
}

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
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
  path.resize(static_cast<size_t>(length));
  return path;
}

std::string shipped_library_path() {
  const std::string binary = own_binary_path();
  const size_t slash = binary.rfind('/');
  if (slash == std::string::npos) return kShippedLibraryPath;
  return binary.substr(0, slash + 1) + kShippedLibraryPath;
}

void load_into(LoadedLibrary& library) {
  const std::string path = shipped_library_path();
  void* handle = dlopen(path.c_str(), kLoadFlags);
  if (handle == nullptr) {
    const char* message = dlerror();
    library.error = message ? message : "cannot load " + path;
    return;
  }
  FpdfFunctions functions;
  bool complete = true;
#define PEL_FPDF_RESOLVE(result, name, parameters)                                 \
  functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(handle, #name)); \
  if (functions.name == nullptr && complete) {                                     \
    complete = false;                                                              \
    library.error = path + ": no function " #name;                                 \
  }
  PEL_FPDF_FUNCTIONS(PEL_FPDF_RESOLVE)
#undef PEL_FPDF_RESOLVE
  if (!complete) return;  // the handle stays open: unloading pdfium is never safe
  library.functions = functions;
  library.loaded = true;
  // Unrouted, pdfium still works, its allocations unbounded as they always were.
  route_pdfium_allocations(handle, path);
}

}  // namespace

bool load_pdfium_library(std::string* error) {
  static std::once_flag once;
  LoadedLibrary& library = loaded_library();
  std::call_once(once, [&] { load_into(library); });
  if (!library.loaded && error) *error = library.error;
  return library.loaded;
}

const FpdfFunctions& fpdf() { return loaded_library().functions; }

}  // namespace PelPdfium
