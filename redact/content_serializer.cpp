/*
 * Turns rewritten operands into the fixed text that redaction writes. A number is first brought
 * into float range, with NaN read as zero, then printed with nine decimals and trimmed. A byte
 * string becomes upper-case hexadecimal between angle brackets.
 */
#include "redact/content_serializer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace PelExtract {

void format_trimmed_number(char* buffer, size_t size, float value) {
  if (buffer == nullptr || size == 0) return;
  if (std::isnan(value)) value = 0.0f;
  // An infinite value has no number text; the largest float keeps its sign and size.
  if (std::isinf(value))
    value = value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  std::snprintf(buffer, size, "%.9f", static_cast<double>(value));
  size_t length = 0;
  while (length < size && buffer[length] != '\0') ++length;
  bool has_point = false;
  for (size_t i = 0; i < length; ++i) has_point = has_point || buffer[i] == '.';
  if (has_point) {
    while (length > 0 && buffer[length - 1] == '0') --length;
    if (length > 0 && buffer[length - 1] == '.') --length;
  }
  buffer[length] = '\0';
  // A tiny negative such as -1e-10 prints "-0.000000000", trims to "-", and is written as "0".
  if (length == 0 || (length == 1 && buffer[0] == '-')) {
    if (size >= 2) {
      buffer[0] = '0';
      buffer[1] = '\0';
    }
  }
}

float content_number_to_float(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) return 0.0f;
  // Clamping before the cast keeps doubles past the float range, like 1e300, at the largest float
  // instead of infinity.
  return static_cast<float>(std::clamp(value, -kMax, kMax));
}

void append_hex_string(std::string& out, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.reserve(out.size() + bytes.size() * 2 + 2);
  out.push_back('<');
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  out.push_back('>');
}

}  // namespace PelExtract
