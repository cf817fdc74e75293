// Where the files shipped with the module (or with a program that holds the engine) lie: the
// folder pellura_core.libs/ beside the binary, found from the binary's own path at run time.
#pragma once

#include <string>

namespace PelPdfium {

// The folder of the module or program this code was linked into, as a whole path with a
// trailing slash; empty when the system does not say.
std::string own_binary_folder();

}  // namespace PelPdfium
