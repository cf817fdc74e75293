#include "insert_text/insertion_requests.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "pdf/limits.h"

namespace PelExtract {
namespace {

using nlohmann::json;

// Page keys convert like std::stoi: leading blanks, sign and digits; trailing text is ignored.
int32_t page_key_to_index(const std::string& key) { return std::stoi(key); }

// The first `count` elements of a required array member; throws when missing or too short.
const json& required_array(const json& item, const char* key, size_t count) {
  const json& value = item.at(key);
  if (!value.is_array()) {
    throw std::invalid_argument(std::string("member \"") + key + "\" is not an array");
  }
  if (value.size() < count) {
    throw std::out_of_range(std::string("member \"") + key + "\" has too few elements");
  }
  return value;
}

// A JSON number as a float; one beyond the float range becomes an infinity (which the fault
// check refuses) rather than an undefined conversion. Other values throw get()'s type error.
float float_number(const json& value) {
  if (!value.is_number()) return value.get<float>();
  const double number = value.get<double>();
  if (std::fabs(number) > std::numeric_limits<float>::max()) {
    return number > 0 ? std::numeric_limits<float>::infinity()
                      : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(number);
}

// A number or a boolean, as typed get() converts it.
template <typename T>
T number_or_bool(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? T(1) : T(0);
  if constexpr (std::is_same_v<T, float>) return float_number(value);
  return value.get<T>();
}

// A component written as a fraction must fit the integer it is truncated to.
int32_t color_component(const json& value) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!(number > -2147483649.0 && number < 2147483648.0)) {
      throw std::out_of_range("color component out of range");
    }
  }
  return number_or_bool<int32_t>(value);
}

std::array<int32_t, 3> read_color(const json& item) {
  const json& color = required_array(item, "color", 3);
  return {color_component(color[0]), color_component(color[1]), color_component(color[2])};
}

TextInsertItem read_text_item(const json& item) {
  if (!item.is_object()) throw std::invalid_argument("item is not an object");
  TextInsertItem out;
  out.text = item.value("text", std::string());
  const json& rect = required_array(item, "rect", 4);
  for (size_t i = 0; i < 4; ++i) out.rect[i] = float_number(rect[i]);
  if (auto size = item.find("size"); size != item.end()) out.size = float_number(*size);
  out.color = read_color(item);
  out.bold = item.value("bold", false);
  out.italic = item.value("italic", false);
  out.multiline = item.value("multiline", false);
  out.font_family = json_value_font_family(item);
  return out;
}

RectInsertItem read_rect_item(const json& item) {
  if (!item.is_object()) throw std::invalid_argument("item is not an object");
  RectInsertItem out;
  const json& rect = required_array(item, "rect", 4);
  std::array<float, 4> given{};
  for (size_t i = 0; i < 4; ++i) given[i] = number_or_bool<float>(rect[i]);
  out.color = read_color(item);
  float pad = 2.0f;
  if (auto it = item.find("pad"); it != item.end()) pad = number_or_bool<float>(*it);
  out.rect = {given[0] - pad, given[1] - pad, given[2] + pad, given[3] + pad};
  return out;
}

template <typename Item, typename ReadItem>
std::map<int32_t, std::vector<Item>> read_request(std::string_view json_str, ReadItem read_item) {
  try {
    const json root = json::parse(json_str.begin(), json_str.end());
    std::map<int32_t, std::vector<Item>> request;
    auto read_page = [&](int32_t page, const json& value) {
      std::vector<Item> items;
      if (value.is_array() || value.is_object()) {
        for (const auto& element : value) items.push_back(read_item(element));
      } else if (!value.is_null()) {
        items.push_back(read_item(value));
      }
      request[page] = std::move(items);
    };
    if (root.is_object()) {
      for (const auto& [key, value] : root.items()) read_page(page_key_to_index(key), value);
    } else if (root.is_array()) {
      for (size_t i = 0; i < root.size(); ++i) {
        if (i > static_cast<size_t>(INT32_MAX)) throw std::out_of_range("page index");
        read_page(static_cast<int32_t>(i), root[i]);
      }
    } else if (!root.is_null()) {
      throw std::invalid_argument("request is not an object");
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
      return "page_index out of range: page " + std::to_string(page) +
             " does not exist (the document has " + std::to_string(page_count) +
             (page_count == 1 ? " page)" : " pages)");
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

constexpr const char* kRectFault = "rect values must be finite numbers between -1e9 and 1e9";
constexpr const char* kSizeFault = "size must be a finite number between -1e6 and 1e6";

}  // namespace

std::string text_request_fault(const TextInsertRequest& request, uint64_t page_count) {
  if (std::string fault = page_fault(request, page_count); !fault.empty()) return fault;
  for (const auto& [page, items] : request) {
    for (const TextInsertItem& item : items) {
      if (!rect_within_limits(item)) return kRectFault;
      if (!within(item.size, kInsertMaxFontSize)) return kSizeFault;
    }
  }
  return {};
}

std::string rect_request_fault(const RectInsertRequest& request, uint64_t page_count) {
  if (std::string fault = page_fault(request, page_count); !fault.empty()) return fault;
  for (const auto& [page, items] : request) {
    for (const RectInsertItem& item : items) {
      if (!rect_within_limits(item)) return kRectFault;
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
