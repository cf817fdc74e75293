// Pieces of the messages the edges raise, spelled one way wherever the same fault is named: a
// page outside a document, and a file that could not be read or written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace PelExtract {

// "<argument> out of range: " followed by page_not_in_document's text.
std::string page_out_of_range(std::string_view argument, int64_t page, uint64_t page_count,
                              std::string_view holder = "the document");
// "page N does not exist (<holder> has M pages)".
std::string page_not_in_document(int64_t page, uint64_t page_count,
                                 std::string_view holder = "the document");

// `text` as valid UTF-8 on one line, so that it can become a Python string: a control
// character, or a byte that is not part of a well-formed sequence, is written as \xNN. Longer
// text is cut after `max_bytes` bytes and ends in "...".
std::string printable_text(std::string_view text, size_t max_bytes = 1024);

// "'<path>': <reason>", the path printable.
std::string file_failure(std::string_view path, std::string_view reason);

// The system's text for an errno value (strerror's).
std::string system_reason(int error_number);

}  // namespace PelExtract
