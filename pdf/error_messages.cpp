/*
 * Builds the text of error messages: a page outside a document is worded through one shared
 * phrase, and a file failure quotes its path through printable_text, which turns arbitrary bytes
 * into one line of valid UTF-8.
 */
#include "pdf/error_messages.h"

#include <cstdio>
#include <system_error>

#include "pdf/utf8.h"

namespace PelExtract {

std::string page_out_of_range(std::string_view argument, int64_t page, uint64_t page_count,
                              std::string_view holder) {
  return std::string(argument) + " out of range: " + page_not_in_document(page, page_count, holder);
}

std::string page_not_in_document(int64_t page, uint64_t page_count, std::string_view holder) {
  // The count picks the noun: a count of 1 gives "has 1 page)", while 0 or 2 give "pages)".
  return "page " + std::to_string(page) + " does not exist (" + std::string(holder) + " has " +
         std::to_string(page_count) + (page_count == 1 ? " page)" : " pages)");
}

std::string printable_text(std::string_view text, size_t max_bytes) {
  std::string out;
  size_t i = 0;
  // max_bytes counts input bytes: an escape turns one byte into four characters, and a sequence
  // starting before the limit is copied whole.
  while (i < text.size() && i < max_bytes) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A control character would end the message early (a NUL) or break its line.
    size_t invalid = 0;
    const size_t length =
        byte < 0x20 || byte == 0x7F ? 0 : well_formed_utf8_length(text.substr(i), invalid);
    if (length == 0) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  if (i < text.size()) out += "...";
  return out;
}

std::string file_failure(std::string_view path, std::string_view reason) {
  return "'" + printable_text(path) + "': " + std::string(reason);
}

std::string system_reason(int error_number) {
  return std::generic_category().message(error_number);
}

}  // namespace PelExtract
