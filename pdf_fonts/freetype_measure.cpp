#include "pdf_fonts/freetype_measure.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include FT_OUTLINE_H

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/limits.h"
#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/encodings.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/font_encoding_name.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/held_font_programs.h"
#include "pdf_fonts/substitute_fonts.h"
#include "pdf_fonts/substitute_program_metrics.h"

namespace PelExtract {
namespace {

std::atomic<uint64_t> measurements{0};

constexpr FT_Int32 kMeasureLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
// The least ascent or depth below the baseline in em that a program's tables give a font; the
// collectors limit large ones.
constexpr double kTableMetricLeast = 0.01;

double units_per_em(FT_Face face) {
  return face->units_per_EM == 0 ? 1000.0 : static_cast<double>(face->units_per_EM);
}

float advance_in_em(FT_GlyphSlot slot, double em) {
  return static_cast<float>(static_cast<double>(slot->metrics.horiAdvance) / em);
}

// The advance of `glyph` in em, false when the glyph is out of range or does not load.
bool glyph_advance(FT_Face face, FT_UInt glyph, double em, float* advance) {
  if (face->num_glyphs > 0 && glyph >= static_cast<FT_ULong>(face->num_glyphs)) return false;
  if (FT_Load_Glyph(face, glyph, kMeasureLoadFlags) != 0) return false;
  *advance = advance_in_em(face->glyph, em);
  return true;
}

// Widths in em of codes without one, each from the glyph its code leads to in `face` (see
// measure_face_widths); `advance(glyph, &width)` gives a glyph's advance, false for none.
template <typename Advance>
void add_face_widths(FT_Face face, bool is_type0, const PelCidToGidMap& cid_to_gid,
                     const CodeToUnicodeMap* unicode, CodeWidthMap& widths,
                     const PelMeasuredCodes& codes, Advance advance) {
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);

  if (unicode != nullptr) {
    for (const auto& [code, code_points] : *unicode) {
      if (code < 0 || code < codes.first || code > codes.last || code_points.empty() ||
          widths.count(code)) {
        continue;
      }
      FT_UInt glyph = 0;
      if (is_type0) glyph = cid_to_glyph_index(true, cid_to_gid, face, code);
      if (glyph == 0 && code_points.front() >= 0) {
        glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(code_points.front()));
      }
      float width;
      if (glyph != 0 && advance(glyph, &width)) widths[code] = width;
    }
  }

  int64_t last = 255;
  if (is_type0) {
    last = kMaxCidCode;
    if (cid_to_gid.present && !cid_to_gid.identity && !cid_to_gid.gids.empty()) {
      last = std::min<int64_t>(static_cast<int64_t>(cid_to_gid.gids.size()) - 1, kMaxCidCode);
    }
  }
  last = std::min(last, codes.last);
  for (int64_t code = std::max<int64_t>(0, codes.first); code <= last; ++code) {
    const auto key = static_cast<int32_t>(code);
    if (widths.count(key)) continue;
    FT_UInt glyph = cid_to_glyph_index(is_type0, cid_to_gid, face, code);
    if (glyph == 0 && unicode != nullptr) {
      const auto entry = unicode->find(key);
      if (entry != unicode->end() && !entry->second.empty() && entry->second.front() >= 0) {
        glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(entry->second.front()));
      }
    }
    float width;
    if (glyph != 0 && advance(glyph, &width)) widths[key] = width;
  }
}

// The glyph name each code of a simple standard font selects: its base encoding (the font's own,
// StandardEncoding, for the Latin families) with the /Differences over it. Symbol and ZapfDingbats
// encode by their own program, so only their /Differences name glyphs; `every_code_named` tells
// whether a base encoding named the rest.
std::map<int32_t, std::string> standard_font_glyph_names(PelPdfDocument& document,
                                                         const PelPdfObject& font,
                                                         std::string_view base_name,
                                                         bool* every_code_named) {
  std::string encoding_dict;
  const std::string encoding = font_encoding_name(font.dict_text, document_font_object_source(document),
                                                  &encoding_dict);
  const std::string family = base14_family_name(base_name);
  const bool symbolic = family.find("symbol") != std::string::npos ||
                        family.find("dingbats") != std::string::npos;
  const PelGlyphNameTable* table = nullptr;
  if (encoding == "WinAnsiEncoding") {
    table = &kWinAnsiEncodingNames;
  } else if (encoding == "MacRomanEncoding") {
    table = &kMacRomanEncodingNames;
  } else if (encoding == "MacExpertEncoding") {
    table = &kMacExpertEncodingNames;
  } else if (encoding == "StandardEncoding" || !symbolic) {
    table = &kStandardEncodingNames;
  }
  std::map<int32_t, std::string> names;
  *every_code_named = table != nullptr;
  if (table != nullptr) {
    for (int32_t code = 0; code < static_cast<int32_t>(table->size()); ++code) {
      if ((*table)[code] != nullptr) names[code] = (*table)[code];
    }
  }
  for (auto& [code, name] : differences_glyph_names(encoding_dict)) names[code] = std::move(name);
  return names;
}

}  // namespace

PelFtFace open_memory_face(FT_Library library, std::span<const uint8_t> bytes) {
  if (library == nullptr || bytes.empty()) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    return nullptr;
  }
  return PelFtFace(face);
}

PelFtFace open_first_font_file(FT_Library library, const std::vector<std::string>& paths) {
  if (library == nullptr) return nullptr;
  for (const std::string& path : paths) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) return PelFtFace(face);
  }
  return nullptr;
}

void measure_face_ascent_descent(FT_Face face, float* ascent, float* descent,
                                 std::vector<float>* advances) {
  const double em = units_per_em(face);
  bool any_glyph = false;
  double top = 0.0;
  double bottom = 0.0;
  if (advances != nullptr) {
    advances->assign(static_cast<size_t>(std::max<FT_Long>(face->num_glyphs, 0)),
                     std::numeric_limits<float>::quiet_NaN());
  }
  for (FT_Long glyph = 0; glyph < face->num_glyphs; ++glyph) {
    if (FT_Load_Glyph(face, static_cast<FT_UInt>(glyph), kMeasureLoadFlags | FT_LOAD_IGNORE_TRANSFORM) != 0) {
      continue;
    }
    const FT_GlyphSlot slot = face->glyph;
    // No transform is ever set on a measured face, so the advance is the one glyph_advance reads.
    if (advances != nullptr) (*advances)[static_cast<size_t>(glyph)] = advance_in_em(slot, em);
    double glyph_bottom;
    double glyph_top;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0) {
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      glyph_bottom = static_cast<double>(box.yMin);
      glyph_top = static_cast<double>(box.yMax);
    } else {
      glyph_top = static_cast<double>(slot->metrics.horiBearingY);
      glyph_bottom = glyph_top - static_cast<double>(slot->metrics.height);
    }
    glyph_bottom /= em;
    glyph_top /= em;
    top = any_glyph ? std::max(top, glyph_top) : glyph_top;
    bottom = any_glyph ? std::min(bottom, glyph_bottom) : glyph_bottom;
    any_glyph = true;
  }
  double face_ascent = 0.8;
  if (face->ascender != 0) face_ascent = std::abs(static_cast<double>(face->ascender) / em);
  double face_descent = -0.2;
  if (face->descender != 0) face_descent = -std::abs(static_cast<double>(face->descender) / em);
  if (any_glyph) {
    face_ascent = std::max(face_ascent, top);
    face_descent = std::min(face_descent, bottom);
  }
  *ascent = static_cast<float>(face_ascent);
  *descent = static_cast<float>(face_descent);
}

void measure_face_table_ascent_descent(FT_Face face, float* ascent, float* descent) {
  const double em = units_per_em(face);
  // The first of the program's own values that says something: zero says nothing.
  const auto first_sound = [](std::initializer_list<double> values, double fallback) {
    for (const double value : values)
      if (std::isfinite(value) && value > kTableMetricLeast) return value;
    return fallback;
  };
  // FreeType reads the ascender and descender from hhea, or OS/2 where hhea has none; head's box
  // bounds every glyph of the program.
  *ascent = static_cast<float>(first_sound(
      {static_cast<double>(face->ascender) / em, static_cast<double>(face->bbox.yMax) / em}, 0.8));
  // A descender written as a positive number counts downwards, as everywhere else.
  *descent = -static_cast<float>(first_sound(
      {std::abs(static_cast<double>(face->descender)) / em,
       -static_cast<double>(face->bbox.yMin) / em},
      0.2));
}

void measure_face_widths(FT_Face face, bool is_type0, const PelCidToGidMap& cid_to_gid,
                         const CodeToUnicodeMap* unicode, CodeWidthMap& widths,
                         const PelMeasuredCodes& codes) {
  const double em = units_per_em(face);
  add_face_widths(face, is_type0, cid_to_gid, unicode, widths, codes,
                  [&](FT_UInt glyph, float* width) { return glyph_advance(face, glyph, em, width); });
}

std::vector<uint8_t> read_embedded_font_program(PelPdfDocument& document,
                                                std::string_view descriptor) {
  constexpr std::array<std::string_view, 3> kProgramKeys = {"/FontFile2", "/FontFile", "/FontFile3"};
  for (std::string_view key : kProgramKeys) {
    const int32_t number = reference_of_key(descriptor, key);
    if (number <= 0) continue;
    if (std::optional<std::vector<uint8_t>> held = take_held_font_program(number)) return std::move(*held);
    const std::shared_ptr<const PelPdfObject> program = document.load_object_view(number);
    if (program->stream.empty()) return {};
    std::vector<uint8_t> bytes = decode_stream(program->stream, program->dict_text, &document);
    if (bytes.empty()) bytes = program->stream;
    return bytes;
  }
  return {};
}

bool measure_program_ascent_descent(PelPdfDocument& document, std::string_view descriptor,
                                    std::string_view base_font_name, float* ascent,
                                    float* descent) {
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return false;
  const std::vector<uint8_t> program = read_embedded_font_program(document, descriptor);
  if (PelFtFace face = open_memory_face(library, program)) {
    // The font's own program says where its lines lie; one tall glyph of a subset (a large
    // delimiter) does not make every glyph as tall.
    measurements.fetch_add(1, std::memory_order_relaxed);
    measure_face_table_ascent_descent(face.get(), ascent, descent);
    return true;
  }
  const auto substitute = substitute_program_metrics(find_substitute_font_files(base_font_name));
  if (substitute == nullptr) return false;
  *ascent = substitute->ascent;
  *descent = substitute->descent;
  return true;
}

void measure_program_widths(PelPdfDocument& document, std::string_view descriptor, bool is_type0,
                            const PelCidToGidMap& cid_to_gid, const CodeToUnicodeMap* unicode,
                            CodeWidthMap& widths, const PelMeasuredCodes& codes) {
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return;
  // Substitute programs are not measured for widths: the callers' estimates and defaults fill
  // what the font's own dictionaries leave open.
  const std::vector<uint8_t> program = read_embedded_font_program(document, descriptor);
  PelFtFace face = open_memory_face(library, program);
  if (face == nullptr) return;
  measurements.fetch_add(1, std::memory_order_relaxed);
  measure_face_widths(face.get(), is_type0, cid_to_gid, unicode, widths, codes);
}

void measure_standard_font_widths(PelPdfDocument& document, const PelPdfObject& font,
                                  const CodeToUnicodeMap* unicode, CodeWidthMap& widths) {
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return;
  std::string descriptor;
  find_font_descriptor(document, font, descriptor);
  for (std::string_view key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
    if (reference_of_key(descriptor, key) > 0) return;
  }
  const std::string base_name = normalize_base_font_name(name_value_of_key(font.dict_text, "/BaseFont"));
  const auto substitute = substitute_program_metrics(find_urw_substitute_files(base_name));
  if (substitute == nullptr) return;
  // The substitute draws each code by the glyph name the encoding gives it, whatever text a
  // ToUnicode map reads there ("fi" for the ligature); a name the substitute lacks keeps the
  // estimate rather than the width of a letter it does not draw.
  bool every_code_named = false;
  const std::map<int32_t, std::string> names =
      standard_font_glyph_names(document, font, base_name, &every_code_named);
  for (const auto& [code, name] : names) {
    if (widths.count(code)) continue;
    const uint32_t glyph = substitute->glyph_named(name);
    float advance;
    if (glyph != 0 && substitute->advance_of(glyph, &advance)) widths[code] = advance;
  }
  if (every_code_named) return;
  // The rest by the program's own charmaps, read from a face of its own: lookups change which
  // charmap a face has selected, so a shared face would answer differently from font to font.
  const PelFtFace face = open_first_font_file(library, {substitute->path});
  if (face == nullptr) return;
  add_face_widths(face.get(), false, PelCidToGidMap{}, unicode, widths, PelMeasuredCodes{},
                  [&](FT_UInt glyph, float* width) { return substitute->advance_of(glyph, width); });
}

void measure_font_ascent_descent(PelPdfDocument& document, const PelPdfObject& font,
                                 PelFontVerticalMetrics& metrics) {
  std::string descriptor;
  find_font_descriptor(document, font, descriptor);
  const std::string base_name = normalize_base_font_name(name_value_of_key(font.dict_text, "/BaseFont"));
  float ascent = 0.0f;
  float descent = 0.0f;
  if (measure_program_ascent_descent(document, descriptor, base_name, &ascent, &descent)) {
    metrics.ascent = ascent;
    metrics.descent = descent;
  }
}

void measure_font_widths(PelPdfDocument& document, const PelPdfObject& font,
                         const CodeToUnicodeMap* unicode, CodeWidthMap& widths,
                         const PelMeasuredCodes& codes) {
  if (codes.first >= 0 && codes.last - codes.first < kMaxCidCode) {
    bool all_known = true;
    for (int64_t code = codes.first; code <= codes.last && all_known; ++code) {
      all_known = widths.count(static_cast<int32_t>(code)) != 0;
    }
    if (all_known) return;
  }
  const bool is_type0 = name_value_of_key(font.dict_text, "/Subtype") == "Type0";
  const PelCidToGidMap cid_to_gid = read_cid_to_gid_map(document, font);
  std::string descriptor;
  find_font_descriptor_via_descendant(document, font, descriptor);
  measure_program_widths(document, descriptor, is_type0, cid_to_gid, unicode, widths, codes);
}

uint64_t font_program_measurement_count() {
  return measurements.load(std::memory_order_relaxed) + substitute_program_measurement_count();
}

}  // namespace PelExtract
