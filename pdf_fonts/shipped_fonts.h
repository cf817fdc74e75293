// The font folders that travel with the module: the folder "pellura_core.libs" beside the binary
// that holds the engine (the Python module, or a test program), found from that binary's own path,
// never from the working directory or the source tree.
#pragma once

#include <string>

namespace PelExtract {

// Name of the folder beside the module that holds libpdfium.so, the fonts and their licences.
inline constexpr const char* kShippedFolderName = "pellura_core.libs";

// Both are fixed when the binary is loaded, and empty when its path cannot be found.

// "<shipped folder>/urw/": the substitute programs of the standard 14 fonts.
std::string shipped_substitute_font_directory();

// "<shipped folder>/fonts": the built-in insertion fonts.
std::string shipped_insertion_font_directory();

}  // namespace PelExtract
