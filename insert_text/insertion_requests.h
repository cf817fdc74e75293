#pragma once
// Insertion requests: text boxes and filled rectangles by page, read from JSON.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace PelExtract {

struct TextInsertItem {
  std::string text;
  std::array<float, 4> rect{};  // x0, y0, x1, y1 in display space
  float size = 12.0f;
  std::array<int32_t, 3> color{};
  bool bold = false;
  bool italic = false;
  bool multiline = false;
  std::string font_family;
};

struct RectInsertItem {
  std::array<float, 4> rect{};  // display space, already grown by the pad
  std::array<int32_t, 3> color{};
};

using TextInsertRequest = std::map<int32_t, std::vector<TextInsertItem>>;
using RectInsertRequest = std::map<int32_t, std::vector<RectInsertItem>>;

// Both readers throw std::runtime_error("JSON parse error: ...") for a request that cannot be read,
// the text after the prefix naming the page key, page, item, member or element at fault and what
// it must be (or the JSON library's message with its position for text that is not JSON); they
// sit at the edge between the bindings and the engines.
TextInsertRequest parse_text_insert_request(std::string_view json_str);
RectInsertRequest parse_rect_insert_request(std::string_view json_str);
std::string json_value_font_family(const nlohmann::json& item);

// The message for the first thing of a request that insertion cannot draw: a page outside the
// document's `page_count` pages, or a rectangle value or text size that is not a finite number
// within the insertion limits (the message names the page and the item). Empty when there is none.
std::string text_request_fault(const TextInsertRequest& request, uint64_t page_count);
std::string rect_request_fault(const RectInsertRequest& request, uint64_t page_count);

}  // namespace PelExtract
