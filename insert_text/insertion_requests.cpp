#include "insert_text/insertion_requests.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "pdf/error_messages.h"
#include "pdf/limits.h"

namespace PelExtract {
namespace {

using nlohmann::json;

// A request error's text after "JSON parse error: ", in the caller's terms.
struct RequestError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

constexpr size_t kQuotedValueBytes = 40;

// `text` (UTF-8, as the parser checked it) in double quotes as JSON writes it, cut after whole
// characters when long.
std::string json_quoted(std::string_view text) {
  size_t end = 0;
  while (end < text.size()) {
    const auto lead = static_cast<unsigned char>(text[end]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (end + length > kQuotedValueBytes) break;
    end += length;
  }
  return json(std::string(text.substr(0, end))).dump() + (end < text.size() ? "..." : "");
}

// What a value is, for the "not ..." half of a message: its type, and the value when short.
std::string described(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return "a string (" + json_quoted(value.get_ref<const std::string&>()) + ")";
    case json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case json::value_t::null: return "null";
    case json::value_t::array: return "an array of " + std::to_string(value.size()) +
                                      (value.size() == 1 ? " element" : " elements");
    case json::value_t::object: return "an object";
    default: return "the number " + value.dump();
  }
}

std::string member_name(const char* key) { return "\"" + std::string(key) + "\""; }

// A member of an item, or one element of it; none for the item itself.
struct MemberPlace {
  const char* key = nullptr;
  int element = -1;  // -1 for the member itself
};

// Where a value lies in the request: "page 0, item 1", then the member and the element. The
// words are put together only for a message: a request of many items is read without them.
struct RequestPlace {
  std::string page;
  bool in_item = false;
  size_t item_index = 0;
  const std::string* item_key = nullptr;  // the page's items were given as an object's members

  [[noreturn]] void refuse(MemberPlace where, const std::string& what) const {
    std::string text = page;
    if (in_item) {
      text += ", item " + (item_key ? json_quoted(*item_key) : std::to_string(item_index));
    }
    if (where.key) text += ", " + member_name(where.key);
    if (where.element >= 0) text += " element " + std::to_string(where.element);
    throw RequestError(text + ": " + what);
  }
};

// Page keys convert like std::stoi: leading blanks, sign and digits; trailing text is ignored.
int32_t page_key_to_index(const std::string& key) {
  try {
    return std::stoi(key);
  } catch (const std::invalid_argument&) {
    throw RequestError("page key " + json_quoted(key) +
                       ": must be a page index, a decimal integer such as \"0\"");
  } catch (const std::out_of_range&) {
    throw RequestError("page key " + json_quoted(key) + ": must be a page index from " +
                       std::to_string(INT32_MIN) + " to " + std::to_string(INT32_MAX));
  }
}

// The page as the caller wrote it: "page 2", or the key itself when written otherwise ("2abc").
std::string page_label(const std::string& key, int32_t page) {
  if (key == std::to_string(page)) return "page " + key;
  return "page " + std::to_string(page) + " (key " + json_quoted(key) + ")";
}

const json* member(const json& item, const char* key) {
  const auto it = item.find(key);
  return it == item.end() ? nullptr : &*it;
}

// The first `count` elements of a required array member.
const json& required_array(const RequestPlace& place, const json& item, const char* key,
                           size_t count, const char* shape) {
  const json* value = member(item, key);
  if (!value) place.refuse({}, "member " + member_name(key) + " is required: " + shape);
  if (!value->is_array() || value->size() < count) {
    place.refuse({key}, std::string("must be ") + shape + ", not " + described(*value));
  }
  return *value;
}

// A JSON number as a float; one beyond the float range becomes an infinity (which the fault
// check refuses) rather than an undefined conversion.
float float_number(const json& value) {
  const double number = value.get<double>();
  if (std::fabs(number) > std::numeric_limits<float>::max()) {
    return number > 0 ? std::numeric_limits<float>::infinity()
                      : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(number);
}

// A number, or a boolean as 1 or 0 (as the JSON library's typed read gives it); anything else is
// refused as not `kind`.
float number_at(const RequestPlace& place, const json& value, MemberPlace where,
                const char* kind = "a number") {
  if (value.is_boolean()) return value.get<bool>() ? 1.0f : 0.0f;
  if (!value.is_number()) {
    place.refuse(where, std::string("must be ") + kind + ", not " + described(value));
  }
  return float_number(value);
}

constexpr const char* kNumberOrBoolean = "a number or a boolean";

// A component written as a fraction is truncated, and must fit the integer it becomes.
int32_t color_component(const RequestPlace& place, const json& value, MemberPlace where) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!(number > -2147483649.0 && number < 2147483648.0)) {
      place.refuse(where, "must lie between -2147483648 and 2147483647, not " + value.dump());
    }
    return static_cast<int32_t>(number);
  }
  if (value.is_number_integer()) return value.get<int32_t>();
  place.refuse(where, std::string("must be ") + kNumberOrBoolean + ", not " + described(value));
}

std::array<int32_t, 3> read_color(const RequestPlace& place, const json& item) {
  const json& color = required_array(place, item, "color", 3, "an array of 3 numbers [r, g, b]");
  std::array<int32_t, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    out[i] = color_component(place, color[i], {"color", static_cast<int>(i)});
  }
  return out;
}

bool boolean_member(const RequestPlace& place, const json& item, const char* key) {
  const json* value = member(item, key);
  if (!value) return false;
  if (!value->is_boolean()) {
    place.refuse({key}, "must be true or false, not " + described(*value));
  }
  return value->get<bool>();
}

std::string string_member(const RequestPlace& place, const json& item, const char* key) {
  const json* value = member(item, key);
  if (!value) return {};
  if (!value->is_string()) {
    place.refuse({key}, "must be a string, not " + described(*value));
  }
  return value->get<std::string>();
}

void check_item_is_object(const RequestPlace& place, const json& item) {
  if (item.is_object()) return;
  std::string what = "must be an object such as {\"rect\": [...], \"color\": [...]}, not " +
                     described(item);
  // A page given one item without the array around it: its members were taken as items.
  if (place.item_key) what += " (a page's items go in an array: {\"0\": [{...}]})";
  place.refuse({}, what);
}

constexpr const char* kRectShape = "an array of 4 numbers [x0, y0, x1, y1]";

TextInsertItem read_text_item(const RequestPlace& place, const json& item) {
  check_item_is_object(place, item);
  TextInsertItem out;
  out.text = string_member(place, item, "text");
  const json& rect = required_array(place, item, "rect", 4, kRectShape);
  for (size_t i = 0; i < 4; ++i) {
    out.rect[i] = number_at(place, rect[i], {"rect", static_cast<int>(i)});
  }
  if (const json* size = member(item, "size")) out.size = number_at(place, *size, {"size"});
  out.color = read_color(place, item);
  out.bold = boolean_member(place, item, "bold");
  out.italic = boolean_member(place, item, "italic");
  out.multiline = boolean_member(place, item, "multiline");
  out.font_family = string_member(place, item, "font_family");
  return out;
}

RectInsertItem read_rect_item(const RequestPlace& place, const json& item) {
  check_item_is_object(place, item);
  RectInsertItem out;
  const json& rect = required_array(place, item, "rect", 4, kRectShape);
  std::array<float, 4> given{};
  for (size_t i = 0; i < 4; ++i) {
    given[i] = number_at(place, rect[i], {"rect", static_cast<int>(i)}, kNumberOrBoolean);
  }
  out.color = read_color(place, item);
  float pad = 2.0f;
  if (const json* value = member(item, "pad")) {
    pad = number_at(place, *value, {"pad"}, kNumberOrBoolean);
  }
  out.rect = {given[0] - pad, given[1] - pad, given[2] + pad, given[3] + pad};
  return out;
}

constexpr const char* kRequestShape =
    "the request must be an object of pages and their items, such as "
    "{\"0\": [{\"rect\": [72, 72, 300, 100], \"color\": [0, 0, 0]}]}, not ";

template <typename Item, typename ReadItem>
std::map<int32_t, std::vector<Item>> read_request(std::string_view json_str, ReadItem read_item) {
  try {
    const json root = json::parse(json_str.begin(), json_str.end());
    std::map<int32_t, std::vector<Item>> request;
    auto read_page = [&](int32_t page, std::string label, const json& value) {
      RequestPlace place{std::move(label)};
      std::vector<Item> items;
      if (value.is_array()) {
        place.in_item = true;
        for (size_t i = 0; i < value.size(); ++i) {
          place.item_index = i;
          items.push_back(read_item(place, value[i]));
        }
      } else if (value.is_object()) {
        place.in_item = true;
        for (const auto& [key, element] : value.items()) {
          place.item_key = &key;
          items.push_back(read_item(place, element));
        }
      } else if (!value.is_null()) {
        place.refuse({}, "must be an array of items, not " + described(value));
      }
      request[page] = std::move(items);
    };
    if (root.is_object()) {
      for (const auto& [key, value] : root.items()) {
        const int32_t page = page_key_to_index(key);
        read_page(page, page_label(key, page), value);
      }
    } else if (root.is_array()) {
      for (size_t i = 0; i < root.size(); ++i) {
        if (i > static_cast<size_t>(INT32_MAX)) throw RequestError("too many pages");
        read_page(static_cast<int32_t>(i), "page " + std::to_string(i), root[i]);
      }
    } else if (!root.is_null()) {
      throw RequestError(kRequestShape + described(root));
    }
    return request;
  } catch (const std::bad_alloc&) {
    throw;  // memory exhaustion is no fault of the request
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("JSON parse error: ") + error.what());
  }
}

bool within(float value, double limit) { return std::isfinite(value) && std::fabs(value) <= limit; }

template <typename Request>
std::string page_fault(const Request& request, uint64_t page_count) {
  for (const auto& [page, items] : request) {
    if (page < 0 || static_cast<uint64_t>(page) >= page_count) {
      return page_out_of_range("page_index", page, page_count);
    }
  }
  return {};
}

template <typename Item>
bool rect_within_limits(const Item& item) {
  for (float value : item.rect) {
    if (!within(value, kInsertMaxCoordinate)) return false;
  }
  return true;
}

std::string item_place(int32_t page, size_t index) {
  return ": page " + std::to_string(page) + ", item " + std::to_string(index);
}

constexpr const char* kRectFault = "rect values must be finite numbers between -1e9 and 1e9";
constexpr const char* kSizeFault = "size must be a finite number between -1e6 and 1e6";

}  // namespace

std::string text_request_fault(const TextInsertRequest& request, uint64_t page_count) {
  if (std::string fault = page_fault(request, page_count); !fault.empty()) return fault;
  for (const auto& [page, items] : request) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (!rect_within_limits(items[i])) return kRectFault + item_place(page, i);
      if (!within(items[i].size, kInsertMaxFontSize)) return kSizeFault + item_place(page, i);
    }
  }
  return {};
}

std::string rect_request_fault(const RectInsertRequest& request, uint64_t page_count) {
  if (std::string fault = page_fault(request, page_count); !fault.empty()) return fault;
  for (const auto& [page, items] : request) {
    for (size_t i = 0; i < items.size(); ++i) {
      // The pad counts: the rectangle drawn is the one grown by it.
      if (!rect_within_limits(items[i])) {
        return kRectFault + item_place(page, i) + " (grown by its pad)";
      }
    }
  }
  return {};
}

std::string json_value_font_family(const nlohmann::json& item) {
  return item.value("font_family", std::string());
}

TextInsertRequest parse_text_insert_request(std::string_view json_str) {
  return read_request<TextInsertItem>(json_str, read_text_item);
}

RectInsertRequest parse_rect_insert_request(std::string_view json_str) {
  return read_request<RectInsertItem>(json_str, read_rect_item);
}

}  // namespace PelExtract
