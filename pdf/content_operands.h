// Reading content-stream operands from decoded bytes, and skipping inline images.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace PelExtract {

struct PelContentValue {
  int32_t type = 1;  // 0 number, 1 name, 2 string, 3 array, 4 dictionary
  double number = 0.0;
  std::string name;                    // without its slash, "#xx" escapes decoded
  std::vector<uint8_t> bytes;          // decoded string bytes
  std::vector<PelContentValue> items;  // array elements
  std::string dict_text;               // raw "<<" ... ">>"
};

inline constexpr int32_t kContentNumber = 0;
inline constexpr int32_t kContentName = 1;
inline constexpr int32_t kContentString = 2;
inline constexpr int32_t kContentArray = 3;
inline constexpr int32_t kContentDict = 4;

// String storage no longer in use, which the reading of later strings takes over: a page's
// content holds thousands of strings, each of which would otherwise be allocated anew. Values read
// again and again into the same slots keep their own storage (their arrays' items among it).
struct PelContentValuePool {
  std::vector<std::vector<uint8_t>> byte_buffers;
};

// Every content reader lexes operands through these: the interpreter reads them, the scans that
// need only the operators (the save balance of insertion, the redaction walks) step over them, and
// both stop on the same byte. Vectors of bytes convert to the spans taken here.
void skip_content_space_and_comments(std::span<const uint8_t> buffer, size_t& position);
// One operand; false with the position on a byte that starts no operand (an operator, say).
// Arrays nested deeper than kMaxValueNestingDepth end where the bound is reached. A value read
// into a value that held another is as if read into a fresh one; its storage is reused, and
// string bytes it no longer needs go to `pool` when one is given (bytes it needs come from there).
bool read_content_value(std::span<const uint8_t> buffer, size_t& position,
                        PelContentValue& value, PelContentValuePool* pool = nullptr);
// Steps over one operand exactly as read_content_value reads it, keeping nothing.
bool skip_content_value(std::span<const uint8_t> buffer, size_t& position);
// The raw text of the dictionary at "<<" through its matching ">>"; empty, with the position at
// the size, when it is not balanced.
std::string read_content_dict_text(std::span<const uint8_t> buffer, size_t& position);
// From after "BI" to after the "EI" that ends the image (or the end of the buffer); whether the
// image is a mask (/IM true) when `image_mask` is given, its /W and /H (0 when not given) when
// `size` is.
void skip_inline_image_dict(std::span<const uint8_t> buffer, size_t& position,
                            bool* image_mask = nullptr, std::array<double, 2>* size = nullptr);

}  // namespace PelExtract
