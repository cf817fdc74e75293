#include "insert_text/text_normalization.h"

#include "pdf/utf8.h"

namespace PelExtract {

std::vector<uint32_t> text_to_code_points(std::string_view text) {
  return decode_utf8(text, PelUtf8Check::kLenient);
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
