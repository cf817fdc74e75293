// The FreeType library of the calling thread, for the engine's own font measuring. Each thread
// makes its own on its first measurement, so no lock guards FreeType; it is released when the
// thread ends.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <type_traits>

namespace PelExtract {

// The calling thread's library, or null when creating it failed (not retried on that thread).
FT_Library thread_freetype_library();

// Libraries currently alive in the process, over all threads.
int live_freetype_libraries();

struct PelFaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
// An open face; the bytes it was opened from must outlive it.
using PelFtFace = std::unique_ptr<std::remove_pointer_t<FT_Face>, PelFaceCloser>;

}  // namespace PelExtract
