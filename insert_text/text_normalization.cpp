#include "insert_text/text_normalization.h"

#include "pdf/utf8.h"

namespace PelExtract {

std::vector<uint32_t> text_to_code_points(std::string_view text) {
  std::vector<uint32_t> out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      value = lead & 0x07;
    } else {
      ++i;
      continue;
    }
    if (extra > text.size() - i - 1) break;
    for (size_t k = 1; k <= extra; ++k) value = (value << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    out.push_back(value);
    i += extra + 1;
  }
  return out;
}

void normalize_typography(std::vector<uint32_t>& code_points) {
  std::vector<uint32_t> out;
  out.reserve(code_points.size());
  for (uint32_t c : code_points) {
    if (c >= 0xFF10 && c <= 0xFF19) {
      out.push_back(c - 0xFEE0);
    } else if (c == 0x201C || c == 0x201D) {
      out.push_back(0x22);
    } else if (c == 0x2018 || c == 0x2019) {
      out.push_back(0x27);
    } else if (c == 0x2013 || c == 0x2014) {
      out.push_back(0x2D);
    } else if (c == 0xFF1A) {
      out.push_back(0x3A);
    } else if (c == 0xFF08) {
      out.push_back(0x28);
    } else if (c == 0xFF09) {
      out.push_back(0x29);
    } else if (c == 0x2026) {
      out.insert(out.end(), 3, 0x2E);
    } else {
      out.push_back(c);
    }
  }
  code_points = std::move(out);
}

std::string code_points_to_text(const std::vector<uint32_t>& code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (uint32_t c : code_points) {
    if (c <= 0x10FFFF) append_utf8(out, c);
  }
  return out;
}

}  // namespace PelExtract
