#pragma once
// A property list whose copy stands in for it on a redacted page is gone from that page's
// resources, yet other references may still reach it in the written file: a list that refers to
// itself, a /Properties dictionary that names itself, any object that points at it. When no kept
// marked-content sequence can name it any more, it is written without the text that stood for
// the removed glyphs (/ActualText, /Alt, /E), whatever refers to it.

#include <cstdint>
#include <set>

namespace PelExtract {

struct PelPdfDocument;
struct PelDocumentEdits;

// Adds to `edits` every list of `originals` (object numbers) that the written document still
// reaches and that no content stream it writes can name, without its text entries.
void original_property_lists_without_text(PelPdfDocument& document,
                                          const std::set<int32_t>& originals,
                                          PelDocumentEdits& edits);

}  // namespace PelExtract
