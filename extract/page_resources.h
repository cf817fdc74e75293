#pragma once

// Finding resources dictionaries and the streams they name, as the page collectors read them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;
struct PelPdfObject;

// The value of `key` in `text` as a dictionary: a reference gives the object's dictionary text
// (or, with `body_fallback`, the first dictionary of its body when it has none); otherwise the
// inline dictionary. Empty when there is neither.
std::string dict_of_key(PelPdfDocument& document, std::string_view text, std::string_view key,
                        bool body_fallback);

// Work done by one page's form or image collection; shared by every nested run.
struct PelXObjectBudget {
  int32_t runs = 0;     // collector runs so far
  int32_t records = 0;  // form or image records built so far
  bool forms_left_out = false;  // a limit kept forms the resources name out of the collection
};

// The /Resources text of an object's dictionary (by reference or inline), else `fallback`.
std::string get_resources_text(PelPdfDocument& document, std::string_view dict_text,
                               std::string_view fallback);

// The /Resources text of the page, or of the nearest ancestor that has one; empty for an index
// outside the page list.
std::string page_resources_text(PelPdfDocument& document, int32_t page_index);

// The stream decoded through its filters, or the stored bytes when decoding gives nothing.
std::vector<uint8_t> decoded_or_stored(PelPdfDocument& document, const PelPdfObject& object,
                                       std::string_view dict_text);

}  // namespace PelExtract
