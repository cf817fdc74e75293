// Readers over the dictionaries a font is spread across: the font itself, a Type0 font's
// descendant CIDFont and the font descriptor of either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "pdf/object_store.h"
#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/font_object_source.h"

namespace PelExtract {

struct PelPdfDocument;

// The /FontDescriptor of a dictionary (a reference, else an inline dictionary) appended to the
// cleared output; true when one was found.
bool read_font_descriptor_entry(PelPdfDocument& document, std::string_view dict_text, std::string& descriptor);
void read_missing_width_descriptor(PelPdfDocument& document, std::string_view dict_text, std::string& descriptor);

// The font's own descriptor, else (Type0) its descendant's. The output is cleared first.
bool find_font_descriptor(PelPdfDocument& document, const PelPdfObject& font, std::string& descriptor);
// The first /DescendantFonts entry (inline array, referenced array or single reference): its object
// number; 0 for a descendant written inline in the array, whose dictionary text goes to
// `inline_dict` when given; -1 for none. Reads only body texts through the source.
std::int32_t first_descendant_font(std::string_view font_dict_text, const PelFontObjectSource& source,
                                   std::string* inline_dict = nullptr);
// The same entry of a Type0 font, loaded. A descendant written inline in the array comes back with
// number 0 and its dictionary text.
bool find_descendant_font(PelPdfDocument& document, const PelPdfObject& font, PelPdfObject& descendant);
bool find_font_descriptor_via_descendant(PelPdfDocument& document, const PelPdfObject& font,
                                         std::string& descriptor);

// /MissingWidth in em, -1.0 when absent or not above 0.
float read_missing_width(PelPdfDocument& document, const PelPdfObject& font);
// /Ascent, /Descent (em), /Flags and /FontWeight, each written inline or kept as a number object;
// true when an ascent or a descent was taken.
bool read_descriptor_metrics(PelPdfDocument& document, std::string_view descriptor,
                             PelFontVerticalMetrics& metrics);
bool read_descriptor_ascent_descent(PelPdfDocument& document, std::string_view descriptor,
                                    std::pair<float, float>& ascent_descent);
// The first element of /FontMatrix, 1.0 when there is none.
float read_font_matrix_scale(PelPdfDocument& document, const PelPdfObject& font);

// Whether a font's codes are read through a CMap (several bytes a code): a Type0 font, or a
// dictionary without a simple font's /Subtype that names Identity-H. A simple font (Type1,
// MMType1, TrueType, Type3) has one-byte codes whatever its /Encoding says.
bool reads_cmap_codes(std::string_view font_dict_text);

// "/ABCDEF+Name" -> "Name": one leading slash and a subset tag ending at positions 1..7 removed.
std::string normalize_base_font_name(std::string name);

}  // namespace PelExtract
