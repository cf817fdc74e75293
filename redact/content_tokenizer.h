#pragma once
// The content-stream tokenizer and serializer of redaction: reads page and form content into
// tokens and writes operands, operators and numbers back in one fixed form. Reading never fails:
// unreadable bytes are skipped and unterminated constructs end at the end of the data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PelExtract {

enum class ContentTokenKind : int32_t {
  none = 0,
  keyword = 1,
  number = 2,
  string = 3,
  name = 4,
  array = 5,
  dictionary = 6,
};

struct PelContentToken {
  ContentTokenKind kind = ContentTokenKind::none;
  std::string keyword;
  double number = 0.0;
  std::vector<uint8_t> bytes;
  std::string name;
  std::vector<PelContentToken> items;
  std::string dict_text;
};

// Reading: `data` holds `end` bytes; positions are offsets into it.
size_t scan_content_token(const uint8_t* data, size_t position, size_t end, PelContentToken& token);
bool scan_operand(const uint8_t* data, size_t& position, size_t end, PelContentToken& token);
std::vector<PelContentToken> scan_array(const uint8_t* data, size_t& position, size_t end);
std::string scan_dict_text(const uint8_t* data, size_t& position, size_t end);
std::vector<uint8_t> scan_hex_string(const uint8_t* data, size_t& position, size_t end);
// From just after an inline image's "BI": the position just after the "EI" that ends it.
size_t skip_inline_image_data(const uint8_t* data, size_t position, size_t end);

// A number operand in single precision; values past the float range become the largest float.
float content_number_to_float(double value);

// Writing: each appends to `out`.
void append_content_token(std::string& out, const PelContentToken& token);
void append_number_operand(std::string& out, double value);
// The trimmed "%.9f" text of a single-precision value; `size` includes the terminating NUL.
void format_trimmed_number(char* buffer, size_t size, float value);
void append_hex_string(std::string& out, const std::vector<uint8_t>& bytes);
void append_operator_line(std::string& out, const std::string& op);
void append_bare_operator_line(std::string& out, const std::string& op);

}  // namespace PelExtract
