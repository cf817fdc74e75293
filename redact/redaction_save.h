#pragma once
// Redaction's save: the document written anew with every redacted page's new content, the form
// copies its filtered drawings made, and the names of those copies in the resources that draw them.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "redact/page_redaction.h"

namespace PelExtract {

struct PelPdfDocument;

// Each listed page gets a new Flate content stream and a /Contents naming it (and loses its
// /Thumb, a picture of the old page); each form copy becomes a new stream object made from its
// source form's dictionary; a page or copy that draws copies gets its resources written into its
// own dictionary with the copies' names added. Empty when the document has no page tree, no page
// entry is a page of it, or the rewrite refuses (an encrypted document, say).
std::vector<uint8_t> save_redacted_pages(PelPdfDocument& document,
                                         const std::map<int32_t, PelRedactedPage>& pages);
// The same file written to `output_pdf`, replacing it whole; false when nothing was written, with
// the system's reason in `reason` (when given) if the file could not be written.
bool save_redacted_pages_to_file(PelPdfDocument& document,
                                 const std::map<int32_t, PelRedactedPage>& pages,
                                 const std::string& output_pdf, std::string* reason = nullptr);

// `dict` with the entry of `key` holding `value`, in place of any entry the key had.
std::string with_dict_entry(std::string dict, std::string_view key, std::string_view value);

}  // namespace PelExtract
