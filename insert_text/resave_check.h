#pragma once
// Whether a complete re-save of an insertion's output (written by another PDF library) still holds
// what the insertion wrote: on a damaged file the other library's repair may read the pages
// differently and write a page without its content.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace PelExtract {

// Another library's complete save of a file read in place; false when it cannot load or save it.
using CompleteResave = std::function<bool(std::span<const uint8_t>, std::vector<uint8_t>&)>;

// Replaces `updated` by its re-save when that has as many pages in its page tree as `updated` and
// every page, written to or not, draws the same content streams in both (compared decoded where
// their bytes differ; a page that draws nothing must still draw nothing); otherwise, or when the
// re-save fails, leaves `updated` as it is. The re-save runs while this module opens `updated`,
// both reading its bytes in place.
void keep_sound_resave(std::vector<uint8_t>& updated, const CompleteResave& resave);

}  // namespace PelExtract
