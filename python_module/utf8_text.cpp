/*
 * Turns page code points into UTF-8 and checks, counts or repairs byte strings, letting
 * PelExtract::well_formed_utf8_length judge each non-ASCII sequence. is_valid_utf8 steps over
 * ASCII one byte at a time, utf8_code_point_counts skips ASCII a word at a time and decodes the
 * rest itself, and utf8_with_replacement copies valid input whole and otherwise rebuilds it one
 * sequence at a time.
 */
#include "python_module/utf8_text.h"

#include <algorithm>

#include "pdf/utf8.h"

namespace PelPython {

namespace {

constexpr std::int32_t kReplacementCharacter = 0xFFFD;

// Length of the well-formed sequence at `at`, or 0 with `invalid` set to the length of the
// maximal subpart to replace (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t at, std::size_t& invalid) {
  return PelExtract::well_formed_utf8_length(s.substr(at), invalid);
}

}  // namespace

void append_code_point_utf8(std::string& out, std::int32_t code_point) {
  const std::uint32_t cp = text_code_point(code_point);
  if (cp != 0) PelExtract::append_utf8(out, cp);
}

std::string code_point_to_utf8(std::int32_t code_point) {
  std::string out;
  const std::uint32_t cp = char_code_point(code_point);
  if (cp != 0) PelExtract::append_utf8(out, cp);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t invalid = 0;
    const std::size_t length = sequence_length(bytes, at, invalid);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

bool utf8_code_point_counts(std::string_view bytes, std::size_t& count, std::uint32_t& largest) {
  count = 0;
  largest = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t ascii = ascii_run_length(bytes.substr(at));
    count += ascii;
    at += ascii;
    if (at == bytes.size()) break;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t invalid = 0;
    const std::size_t length = sequence_length(bytes, at, invalid);
    if (length == 0) return false;
    // ASCII runs were skipped, so the lead is at least 0x80 and a well-formed length is 2, 3 or 4;
    // e.g. E2 82 AC: 0xE2 & 0x0F = 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C =
    // 0x20AC.
    std::uint32_t cp = length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (std::size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(bytes[at + k]) & 0x3Fu);
    largest = std::max(largest, cp);
    ++count;
    at += length;
  }
  return true;
}

std::string utf8_with_replacement(std::string_view bytes) {
  // Valid input, the common case, is copied in one step with no per-sequence work.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Each replaced byte can grow to the three bytes of U+FFFD, so a little extra room is reserved.
  out.reserve(bytes.size() + 8);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t invalid = 0;
    const std::size_t length = sequence_length(bytes, at, invalid);
    if (length == 0) {
      PelExtract::append_utf8(out, kReplacementCharacter);
      // `invalid` is at least 1, so the loop always moves on; e.g. E2 82 41 gives one U+FFFD for
      // E2 82, then 'A' is copied.
      at += invalid;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace PelPython
