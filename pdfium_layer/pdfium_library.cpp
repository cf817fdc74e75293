#include "pdfium_layer/pdfium_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "pdfium_layer/fpdf_api.h"
#include "pdfium_layer/shipped_folder.h"

namespace PelPdfium {

namespace {

constexpr const char* kShippedLibraryPath = "pellura_core.libs/libpdfium.so";
constexpr const char* kLibraryName = "libpdfium.so";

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

// The worker lies in the shipped folder itself, beside the library; the programs that hold the
// engine lie beside that folder.
std::string shipped_library_path() {
  const std::string folder = own_binary_folder();
  // A path of the current folder's would load whatever library lies there.
  if (folder.empty()) return {};
  const std::string beside = folder + kLibraryName;
  if (!folder.empty() && ::access(beside.c_str(), F_OK) == 0) return beside;
  return folder + kShippedLibraryPath;
}

void load_into(LoadedLibrary& library) {
  const std::string path = shipped_library_path();
  if (path.empty()) {
    library.error = "the folder of the shipped pdfium library cannot be found";
    return;
  }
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
