#include "python_module/utf8_text.h"

#include <algorithm>

#include "pdf/utf8.h"

namespace PelPython {

namespace {

constexpr std::int32_t kReplacementCharacter = 0xFFFD;

// Length of the well-formed sequence at `at`, or 0 with `invalid` set to the length of the
// maximal subpart to replace (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t at, std::size_t& invalid) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  invalid = 1;
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (at + k >= s.size()) return 0;
    const unsigned char b = byte(at + k);
    const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    invalid = k + 1;
  }
  return need;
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
    std::uint32_t cp = length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
    for (std::size_t k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(bytes[at + k]) & 0x3Fu);
    largest = std::max(largest, cp);
    ++count;
    at += length;
  }
  return true;
}

std::string utf8_with_replacement(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t invalid = 0;
    const std::size_t length = sequence_length(bytes, at, invalid);
    if (length == 0) {
      PelExtract::append_utf8(out, kReplacementCharacter);
      at += invalid;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace PelPython
