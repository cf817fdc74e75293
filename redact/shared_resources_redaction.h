#pragma once
// A redacted page takes a resources dictionary of its own that names the copies of what it
// filtered. When it had shared a resources object with other pages, that object still names the
// originals, removed text and all: an entry that nothing else in the document draws (no page left
// as it was, form, pattern, annotation appearance or Type3 glyph) is taken out of it, so that the
// original is not written, unless something whose drawing is not known refers to the object.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "redact/page_redaction.h"

namespace PelExtract {

struct PelPdfDocument;
struct PelPdfObject;
struct PelDocumentEdits;

// Every name operand of a content stream, as the interpreter reads it.
void collect_content_names(const std::vector<uint8_t>& content, std::set<std::string>& names);

// Adds to `marked` the objects the value of `key` names (itself, when it is a reference).
void mark_references_of_key(std::string_view dict, std::string_view key,
                            std::set<int32_t>& marked);

// The object as the rewrite writes it: its edit, or the document's own; `edited` tells which.
PelPdfObject written_object(PelPdfDocument& document, const PelDocumentEdits& edits,
                            int32_t number, bool& edited);

// Adds to `edits` the shared resources objects without the entries of originals that the
// redacted `pages` replaced and nothing else draws (an object already in `edits` is left as is).
void drop_unused_shared_originals(PelPdfDocument& document,
                                  const std::map<int32_t, PelRedactedPage>& pages,
                                  PelDocumentEdits& edits);

}  // namespace PelExtract
