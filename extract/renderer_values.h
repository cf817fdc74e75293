// Values of a dictionary read as the renderer (pdfium) reads them: given inline or by reference,
// and numbers as PDF writes them, without an exponent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace PelExtract {

struct PelPdfDocument;

// The object a reference names, as a dictionary's one value /V, for the key lookups to read.
std::string referenced_value(PelPdfDocument& document, int32_t number);

// A name whose value may be given by reference; empty when there is none.
std::string resolved_name(PelPdfDocument& document, std::string_view dict, std::string_view key);

// A number as PDF writes numbers, and pdfium reads them: no exponent, so "1e-30" is 1.
double pdf_number_at(std::string_view text, size_t at, double default_value);

// The number of the key, given inline or by reference.
double resolved_number(PelPdfDocument& document, std::string_view dict, std::string_view key,
                       double default_value);

}  // namespace PelExtract
