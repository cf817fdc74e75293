#pragma once
// Whether a complete file made of an insertion's output still holds what the insertion wrote:
// this module's own rewrite, checked on the pages written, or a re-save by another PDF library,
// whose repair of a damaged file may read any page differently and write it without its content.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;
struct PelDocumentEdits;

// Whether `rewritten`, the document written anew with `edits`, reads back as written: a sound
// cross-reference section and the same catalog; no existing object of the page tree changed but
// the pages of `drawn` (so the tree, written as read, holds the same pages); each of those pages with
// the entries that make it a page of the tree and the nodes above it as they were, drawing the
// streams listed for it, each with the data written for it or the document's own. Only the
// cross-reference section and the objects of the pages written are read, so the cost follows
// the pages written.
bool rewrite_keeps_pages(PelPdfDocument& document, std::span<const uint8_t> rewritten,
                         const PelDocumentEdits& edits,
                         const std::map<int32_t, std::vector<int32_t>>& drawn);

// Another library's complete save of a file read in place; false when it cannot load or save it.
using CompleteResave = std::function<bool(std::span<const uint8_t>, std::vector<uint8_t>&)>;

// Replaces `updated` by its re-save when that has as many pages in its page tree as `updated` and
// every page, written to or not, draws the same content streams in both (compared decoded where
// their bytes differ; a page that draws nothing must still draw nothing); otherwise, or when the
// re-save fails, leaves `updated` as it is. The re-save runs while this module opens `updated`,
// both reading its bytes in place.
void keep_sound_resave(std::vector<uint8_t>& updated, const CompleteResave& resave);

}  // namespace PelExtract
