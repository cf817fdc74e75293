/*
 * Turns an insertion's text into the code points that layout uses, and back. insertion_code_points
 * runs three passes in order: lenient UTF-8 decoding, folding typography to ASCII, then
 * normalizing line breaks. Each pass builds a new vector and moves it over its input.
 */
#include "insert_text/text_normalization.h"

#include "pdf/utf8.h"

namespace PelExtract {
namespace {

constexpr uint32_t kTab = 0x09;
constexpr uint32_t kLineFeed = 0x0A;
constexpr uint32_t kCarriageReturn = 0x0D;
constexpr uint32_t kNextLine = 0x85;
constexpr uint32_t kLineSeparator = 0x2028;
constexpr uint32_t kParagraphSeparator = 0x2029;

// Covers C0 controls, DEL and C1 controls; normalize_line_breaks keeps tab and line feed before
// this test.
bool is_control(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::vector<uint32_t> text_to_code_points(std::string_view text) {
  return decode_utf8(text, PelUtf8Check::kLenient);
}

void normalize_typography(std::vector<uint32_t>& code_points) {
  std::vector<uint32_t> out;
  out.reserve(code_points.size());
  for (uint32_t c : code_points) {
    // Full-width digits shift by 0xFEE0 to ASCII, so U+FF15 - 0xFEE0 = 0x35 gives '5'.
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
      // One ellipsis becomes three periods, so the output can be longer than the input that was
      // reserved.
      out.insert(out.end(), 3, 0x2E);
    } else {
      out.push_back(c);
    }
  }
  code_points = std::move(out);
}

void normalize_line_breaks(std::vector<uint32_t>& code_points) {
  std::vector<uint32_t> out;
  out.reserve(code_points.size());
  for (size_t i = 0; i < code_points.size(); ++i) {
    const uint32_t c = code_points[i];
    // For CR LF the CR is skipped here, and the LF is pushed on the next step, so the pair yields
    // one line feed.
    if (c == kCarriageReturn && i + 1 < code_points.size() && code_points[i + 1] == kLineFeed) {
      continue;  // the line feed that follows breaks the line
    }
    if (c == kCarriageReturn || c == kNextLine || c == kLineSeparator ||
        c == kParagraphSeparator) {
      out.push_back(kLineFeed);
    } else if (c == kTab || c == kLineFeed || !is_control(c)) {
      out.push_back(c);
    }
  }
  code_points = std::move(out);
}

std::vector<uint32_t> insertion_code_points(std::string_view text) {
  std::vector<uint32_t> code_points = text_to_code_points(text);
  normalize_typography(code_points);
  normalize_line_breaks(code_points);
  return code_points;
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
