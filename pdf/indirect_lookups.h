// Key lookups that follow an indirect reference to the array it names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

struct PelPdfDocument;
struct PelPdfObject;

// Object numbers listed by the key: an inline array of references, the array of a referenced
// object, or the single referenced object itself (a stream, say). `keep` false leaves a referenced
// object the cache does not hold yet out of it (a page's content stream, read once per call).
std::vector<int32_t> references_of_key(PelPdfDocument& document, std::string_view dict_text,
                                       std::string_view key, bool keep = true);
// The array (brackets included) given inline or as a referenced array object.
bool array_value_of_key(PelPdfDocument& document, std::string_view dict_text,
                        std::string_view key, std::string& array_text);
// The text of an object that is an array, from its opening bracket on; empty for any other
// object (a dictionary or a stream holds arrays as values of its keys, not as itself).
std::string_view array_object_text(const PelPdfObject& object);

// A number may be kept as an object of its own ("/DW 7 0 R", "[506 19 0 R 306]"): wherever a
// number is read, a reference to an object that holds a number stands for that number, as every
// other reader takes it.
//
// The number the key gives, written inline or held by the object its reference names; the
// default when there is none.
double number_of_key(PelPdfDocument& document, std::string_view dict_text, std::string_view key,
                     double default_value);
// The text of the number object `number` holds (trimmed), or empty when it holds anything else.
std::string referenced_number_text(PelPdfDocument& document, int32_t number);
// The array text with every reference to a number object, nested arrays included, written as
// that number; other references, strings and comments stay as they are.
std::string with_numbers_resolved(PelPdfDocument& document, std::string_view array_text);
// array_value_of_key for an array of numbers: with_numbers_resolved of the array found.
bool number_array_value_of_key(PelPdfDocument& document, std::string_view dict_text,
                               std::string_view key, std::string& array_text);

}  // namespace PelExtract
