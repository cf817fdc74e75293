#include "pdf/error_messages.h"

#include <cstdio>
#include <system_error>

namespace PelExtract {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text` (as Python's strict decoder
// reads it: no overlong forms, surrogates or values past U+10FFFF), 0 when there is none.
size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string page_out_of_range(std::string_view argument, int64_t page, uint64_t page_count,
                              std::string_view holder) {
  return std::string(argument) + " out of range: " + page_not_in_document(page, page_count, holder);
}

std::string page_not_in_document(int64_t page, uint64_t page_count, std::string_view holder) {
  return "page " + std::to_string(page) + " does not exist (" + std::string(holder) + " has " +
         std::to_string(page_count) + (page_count == 1 ? " page)" : " pages)");
}

std::string printable_text(std::string_view text, size_t max_bytes) {
  std::string out;
  size_t i = 0;
  while (i < text.size() && i < max_bytes) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A control character would end the message early (a NUL) or break its line.
    const size_t length = byte < 0x20 || byte == 0x7F ? 0 : utf8_sequence_length(text.substr(i));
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
