#include "pdf_fonts/glyph_ink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "pdf/limits.h"
#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/cid_to_gid_map.h"
#include "pdf_fonts/encodings.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/font_encoding_name.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/font_unicode_map.h"
#include "pdf_fonts/freetype_library.h"
#include "pdf_fonts/freetype_measure.h"
#include "pdf_fonts/glyph_list.h"
#include "pdf_fonts/substitute_fonts.h"
#include "pdf_fonts/truetype_glyph_choice.h"
#include "pdf_fonts/type3_glyph_ink.h"

#include FT_OUTLINE_H

namespace PelExtract {

// One font as its ink is read: the program (which the face reads from) and how codes lead to its
// glyphs, or a Type3 font's glyph procedures.
struct PelFontInkSource {
  std::vector<uint8_t> program;
  PelFtFace face;
  double em = 1000.0;
  bool type0 = false;
  PelCidToGidMap cid_to_gid;
  std::shared_ptr<const CodeToUnicodeMap> code_cids;
  std::unordered_map<int32_t, std::string> names;  // simple fonts: the glyph name of each code
  // A simple font whose program is reached through its cmap: the glyphs renderers draw per code.
  std::optional<PelTrueTypeCodeGlyphs> cmap_glyphs;
  // Type3: the procedure object of each glyph name, the font matrix and the XObjects the font's
  // resources name.
  std::map<std::string, int32_t> procedures;
  std::map<std::string, int32_t> xobjects;
  std::array<float, 6> font_matrix{0.001f, 0.0f, 0.0f, 0.001f, 0.0f, 0.0f};
  bool type3 = false;
  bool substitute = false;  // a standard font drawn by its shipped substitute
  // How codes lead to glyphs is read only once a code's ink is asked for: a font whose reach
  // keeps it far from every rectangle needs its glyphs alone.
  bool codes_prepared = false;
  PelPdfObject font;
  std::string descriptor;
  std::string base_name;
  // The ink of each glyph of the program, once every glyph was read for the font's reach.
  std::vector<PelGlyphInk> glyph_inks;
  bool codes_read = false;  // the ink of the codes read at once is in the caches
  PelGlyphInk codes_reach;  // their union
};

PelGlyphInkReader::PelGlyphInkReader() = default;
PelGlyphInkReader::~PelGlyphInkReader() = default;

namespace {

constexpr FT_Int32 kInkLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
constexpr uint32_t kSymbolCodeOffset = 0xF000;  // codes of a symbolic TrueType (3,0) cmap
constexpr int32_t kLastSimpleFontCode = 255;

std::string dict_of(PelPdfDocument& document, std::string_view text, std::string_view key) {
  std::string dict;
  if (const int32_t number = reference_of_key(text, key); number > 0)
    dict = document.load_object(number).dict_text;
  if (dict.empty()) dict_value_of_key(text, key, dict);
  return dict;
}

// The glyph names the font's /Encoding gives its codes; a font drawn by a standard substitute
// without one reads its codes as StandardEncoding (Symbol and ZapfDingbats by their own program).
void read_code_names(PelPdfDocument& document, const PelPdfObject& font, bool substitute,
                     std::string_view base_name, PelFontInkSource& source) {
  std::string encoding_dict;
  const std::string encoding =
      font_encoding_name(font.dict_text, document_font_object_source(document), &encoding_dict);
  const PelGlyphNameTable* table = base_encoding_names(encoding);
  const std::string family = base14_family_name(base_name);
  const bool symbolic = family.find("symbol") != std::string::npos ||
                        family.find("dingbats") != std::string::npos;
  if (table == nullptr && substitute && !symbolic) table = &kStandardEncodingNames;
  if (table != nullptr)
    for (int32_t code = 0; code < static_cast<int32_t>(table->size()); ++code)
      if ((*table)[code] != nullptr) source.names[code] = (*table)[code];
  for (auto& [code, name] : differences_glyph_names(encoding_dict))
    source.names[code] = std::move(name);
}

void read_type3_font(PelPdfDocument& document, const PelPdfObject& font,
                     PelFontInkSource& source) {
  source.type3 = true;
  read_code_names(document, font, false, "", source);
  for (const auto& [name, number] :
       parse_name_reference_map(dict_of(document, font.dict_text, "/CharProcs")))
    source.procedures[name] = number;
  source.xobjects = parse_name_reference_map(
      dict_of(document, dict_of(document, font.dict_text, "/Resources"), "/XObject"));
  std::string array;
  if (number_array_value_of_key(document, font.dict_text, "/FontMatrix", array)) {
    const std::vector<float> numbers = parse_number_array(array);
    if (numbers.size() == 6 && std::all_of(numbers.begin(), numbers.end(),
                                           [](float v) { return std::isfinite(v); }))
      std::copy(numbers.begin(), numbers.end(), source.font_matrix.begin());
  }
}

// How a simple font's codes lead to the glyphs of its TrueType program, as renderers read them.
PelTrueTypeCodeGlyphs read_cmap_glyphs(PelPdfDocument& document, int32_t number,
                                       const PelPdfObject& font, std::string_view descriptor,
                                       FT_Face face) {
  PelTrueTypeEncoding encoding;
  std::string encoding_dict;
  encoding.base_encoding =
      font_encoding_name(font.dict_text, document_font_object_source(document), &encoding_dict);
  encoding.encoding_given = key_value_position(font.dict_text, "/Encoding") != std::string::npos;
  encoding.encoding_is_dict = !encoding_dict.empty();
  encoding.differences = differences_glyph_names(encoding_dict);
  encoding.flags = static_cast<int32_t>(number_of_key(document, descriptor, "/Flags", 0.0));
  std::shared_ptr<const CodeToUnicodeMap> unicode;
  {
    const PelFontCaches& caches = font_caches_of(document);
    std::lock_guard lock(caches.mutex);
    if (const auto hit = caches.tounicode_cache.find(number); hit != caches.tounicode_cache.end())
      unicode = hit->second;
  }
  encoding.unicode = unicode.get();
  return truetype_code_glyphs(face, encoding);
}

std::unique_ptr<PelFontInkSource> open_font_ink(PelPdfDocument& document, int32_t number) {
  auto source = std::make_unique<PelFontInkSource>();
  const PelPdfObject font = load_font_object(document, number);
  if (font.dict_text.empty()) return source;
  const std::string subtype = name_value_of_key(font.dict_text, "/Subtype");
  if (is_type3_subtype(subtype)) {
    read_type3_font(document, font, *source);
    return source;
  }
  FT_Library library = thread_freetype_library();
  if (library == nullptr) return source;
  source->type0 = subtype == "Type0";
  find_font_descriptor_via_descendant(document, font, source->descriptor);
  source->program = read_embedded_font_program(document, source->descriptor);
  source->face = open_memory_face(library, source->program);
  source->base_name = normalize_base_font_name(name_value_of_key(font.dict_text, "/BaseFont"));
  if (source->face == nullptr && !source->type0) {
    // The standard fonts' shipped substitutes have their metrics and shapes; no other is taken
    // for the ink a reader draws.
    source->face = open_first_font_file(library, find_urw_substitute_files(source->base_name));
    source->substitute = true;
  }
  if (source->face == nullptr) return source;
  source->em = source->face->units_per_EM == 0 ? 1000.0
                                                : static_cast<double>(source->face->units_per_EM);
  source->font = font;
  return source;
}

// How the font's codes lead to the glyphs of its program; once per source, before the ink of a
// code is read.
void prepare_codes(PelPdfDocument& document, int32_t number, PelFontInkSource& source) {
  if (source.codes_prepared) return;
  source.codes_prepared = true;
  if (source.type3 || source.face == nullptr) return;
  const PelPdfObject& font = source.font;
  if (source.type0) {
    source.cid_to_gid = read_cid_to_gid_map(document, font);
    source.code_cids = font_code_cids(font.dict_text, document_font_object_source(document));
    return;
  }
  read_code_names(document, font, source.substitute, source.base_name, source);
  const bool truetype = name_value_of_key(font.dict_text, "/Subtype") == "TrueType";
  if (!source.substitute && reads_glyphs_through_cmap(source.face.get(), truetype))
    source.cmap_glyphs =
        read_cmap_glyphs(document, number, font, source.descriptor, source.face.get());
}

// The glyph of `code` in the program's builtin encoding; 0 when it has none. The selected
// charmap is left as it was.
FT_UInt builtin_encoding_glyph(FT_Face face, int32_t code) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (map == nullptr || (map->encoding != FT_ENCODING_ADOBE_CUSTOM &&
                           map->encoding != FT_ENCODING_ADOBE_STANDARD &&
                           map->encoding != FT_ENCODING_ADOBE_EXPERT))
      continue;
    const FT_CharMap selected = face->charmap;
    FT_UInt glyph = 0;
    if (FT_Set_Charmap(face, map) == 0) glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    if (selected != nullptr) FT_Set_Charmap(face, selected);
    return glyph;
  }
  return 0;
}

FT_UInt simple_font_glyph(PelFontInkSource& source, int32_t code) {
  FT_Face face = source.face.get();
  if (const auto name = source.names.find(code); name != source.names.end()) {
    if (FT_HAS_GLYPH_NAMES(face)) {
      if (const FT_UInt glyph = FT_Get_Name_Index(face, name->second.c_str()); glyph != 0)
        return glyph;
    }
    const int32_t unicode = glyph_name_to_unicode(name->second);
    if (unicode > 0 && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      if (const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(unicode));
          glyph != 0)
        return glyph;
    }
  }
  if (code < 0) return 0;
  // A code the PDF names no glyph for is drawn by the program's own encoding (a Type1 or CFF
  // font's builtin one), not by the Unicode charmap FreeType makes up from the glyph names.
  if (const FT_UInt glyph = builtin_encoding_glyph(face, code); glyph != 0) return glyph;
  if (const FT_UInt glyph = cid_to_glyph_index(false, PelCidToGidMap{}, face, code); glyph != 0)
    return glyph;
  return cid_to_glyph_index(false, PelCidToGidMap{}, face, kSymbolCodeOffset + code);
}

FT_UInt composite_font_glyph(PelFontInkSource& source, int32_t code) {
  int64_t cid = code;
  if (source.code_cids) {
    const auto entry = source.code_cids->find(code);
    if (entry == source.code_cids->end() || entry->second.empty()) return 0;
    cid = entry->second.front();
  }
  FT_Face face = source.face.get();
  if (source.cid_to_gid.present) return cid_to_glyph_index(true, source.cid_to_gid, face, cid);
  // A CID-keyed program takes CIDs as its glyph indices; another one is indexed by CID alike.
  return cid >= 0 && cid < face->num_glyphs ? static_cast<FT_UInt>(cid) : 0;
}

// The ink of one glyph of the program; glyph 0 (.notdef) too, which renderers draw for a code
// that reaches no other.
PelGlyphInk ink_of_glyph(PelFontInkSource& source, FT_UInt glyph) {
  if (glyph < source.glyph_inks.size()) return source.glyph_inks[glyph];
  FT_Face face = source.face.get();
  if ((face->num_glyphs > 0 && glyph >= static_cast<FT_ULong>(face->num_glyphs)) ||
      FT_Load_Glyph(face, glyph, kInkLoadFlags) != 0)
    return {};
  const FT_GlyphSlot slot = face->glyph;
  PelGlyphInk ink;
  ink.advance = static_cast<float>(static_cast<double>(slot->metrics.horiAdvance) / source.em);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (slot->outline.n_points == 0) return {PelInkKind::blank, {}, ink.advance};
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    x0 = static_cast<double>(box.xMin);
    y0 = static_cast<double>(box.yMin);
    x1 = static_cast<double>(box.xMax);
    y1 = static_cast<double>(box.yMax);
  } else {
    if (slot->metrics.width == 0 && slot->metrics.height == 0)
      return {PelInkKind::blank, {}, ink.advance};
    x0 = static_cast<double>(slot->metrics.horiBearingX);
    y1 = static_cast<double>(slot->metrics.horiBearingY);
    x1 = x0 + static_cast<double>(slot->metrics.width);
    y0 = y1 - static_cast<double>(slot->metrics.height);
  }
  ink.kind = PelInkKind::box;
  ink.box = {static_cast<float>(x0 / source.em), static_cast<float>(y0 / source.em),
             static_cast<float>(x1 / source.em), static_cast<float>(y1 / source.em)};
  return ink;
}

// Ink of either of two glyphs: boxes joined, the first one's advance.
PelGlyphInk joined_ink(const PelGlyphInk& a, const PelGlyphInk& b) {
  if (a.kind != PelInkKind::box) return b.kind == PelInkKind::unknown ? a : b;
  if (b.kind != PelInkKind::box) return a;
  PelGlyphInk ink = a;
  ink.box = {std::min(a.box[0], b.box[0]), std::min(a.box[1], b.box[1]),
             std::max(a.box[2], b.box[2]), std::max(a.box[3], b.box[3])};
  return ink;
}

PelGlyphInk outline_ink(PelFontInkSource& source, int32_t code) {
  if (source.face == nullptr) return {};
  if (source.cmap_glyphs) {
    if (code < 0 || code > kLastSimpleFontCode) return {};
    // Where renderers draw different glyphs, the ink of each.
    const auto& glyphs = (*source.cmap_glyphs)[static_cast<size_t>(code)];
    PelGlyphInk ink = ink_of_glyph(source, glyphs[0]);
    for (size_t k = 1; k < glyphs.size(); ++k)
      if (std::find(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(k), glyphs[k]) ==
          glyphs.begin() + static_cast<std::ptrdiff_t>(k))
        ink = joined_ink(ink, ink_of_glyph(source, glyphs[k]));
    return ink;
  }
  const FT_UInt glyph = source.type0 ? composite_font_glyph(source, code)
                                     : simple_font_glyph(source, code);
  return glyph == 0 ? PelGlyphInk{} : ink_of_glyph(source, glyph);
}

// A Type3 glyph's ink is what its procedure paints, through the font matrix.
PelGlyphInk type3_ink(PelPdfDocument& document, const PelFontInkSource& source, int32_t code) {
  const auto name = source.names.find(code);
  if (name == source.names.end()) return {};
  const auto procedure = source.procedures.find(name->second);
  if (procedure == source.procedures.end()) return {};
  const PelPdfObject object = document.load_object(procedure->second);
  std::vector<uint8_t> content = decode_stream(object.stream, object.dict_text, &document);
  if (content.empty()) content = object.stream;
  const PelGlyphInk drawn = type3_procedure_ink(document, content, source.xobjects);
  if (drawn.kind != PelInkKind::box) return drawn;
  const std::array<float, 6>& m = source.font_matrix;
  double box[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const double gx = drawn.box[i % 2 == 0 ? 0 : 2];
    const double gy = drawn.box[i < 2 ? 1 : 3];
    const double x = m[0] * gx + m[2] * gy + m[4];
    const double y = m[1] * gx + m[3] * gy + m[5];
    box[0] = i == 0 ? x : std::min(box[0], x);
    box[1] = i == 0 ? y : std::min(box[1], y);
    box[2] = i == 0 ? x : std::max(box[2], x);
    box[3] = i == 0 ? y : std::max(box[3], y);
  }
  if (!std::all_of(box, box + 4, [](double v) { return std::isfinite(v); })) return {};
  return {PelInkKind::box,
          {static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2]),
           static_cast<float>(box[3])}};
}

// The /FontBBox of a font's descriptor in em (1000 units), unless it is of a Type3 font (whose
// procedures are read instead) or holds no area; kind unknown then.
PelGlyphInk declared_font_box(PelPdfDocument& document, int32_t font_number) {
  const PelPdfObject font = load_font_object(document, font_number);
  if (font.dict_text.empty() || is_type3_subtype(name_value_of_key(font.dict_text, "/Subtype")))
    return {};
  std::string descriptor;
  std::string array;
  PelBox box{};
  if (!find_font_descriptor_via_descendant(document, font, descriptor) ||
      !number_array_value_of_key(document, descriptor, "/FontBBox", array) ||
      !parse_rect_array(array, box))
    return {};
  const float x0 = std::min(box[0], box[2]) / 1000.0f, x1 = std::max(box[0], box[2]) / 1000.0f;
  const float y0 = std::min(box[1], box[3]) / 1000.0f, y1 = std::max(box[1], box[3]) / 1000.0f;
  if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return {};
  return {PelInkKind::box, {x0, y0, x1, y1}};
}

uint64_t ink_key(int32_t font_number, int32_t code) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(font_number)) << 32) |
         static_cast<uint32_t>(code);
}

// The codes whose ink is read when the program is opened: those of a simple or Type3 font, and
// the first of a composite font's.
std::vector<int32_t> codes_read_at_once(const PelFontInkSource& source) {
  std::vector<int32_t> codes;
  if (source.type3) {
    for (const auto& [code, name] : source.names)
      if (source.procedures.count(name)) codes.push_back(code);
    return codes;
  }
  if (source.face == nullptr) return codes;
  if (!source.type0) {
    for (int32_t code = 0; code <= kLastSimpleFontCode; ++code) codes.push_back(code);
  } else if (source.code_cids) {
    for (const auto& [code, cids] : *source.code_cids) {
      if (codes.size() == kInkCodesReadAtOnce) break;
      codes.push_back(code);
    }
  } else {
    const int64_t glyphs = std::min<int64_t>(source.face->num_glyphs, kInkCodesReadAtOnce);
    for (int64_t code = 0; code < glyphs; ++code) codes.push_back(static_cast<int32_t>(code));
  }
  return codes;
}

// Where an embedded program's glyphs can draw: the union of every glyph's ink, each kept for the
// codes read later; kind unknown for a program with more glyphs than are read at once.
PelGlyphInk every_glyph_reach(PelFontInkSource& source) {
  const FT_Long glyphs = source.face->num_glyphs;
  if (glyphs <= 0 || static_cast<size_t>(glyphs) > kInkCodesReadAtOnce) return {};
  std::vector<PelGlyphInk> inks;
  inks.reserve(static_cast<size_t>(glyphs));
  PelGlyphInk reach;
  for (FT_Long glyph = 0; glyph < glyphs; ++glyph) {
    inks.push_back(ink_of_glyph(source, static_cast<FT_UInt>(glyph)));
    reach = joined_ink(reach, inks.back());
  }
  source.glyph_inks = std::move(inks);
  return reach;
}

PelGlyphInk ink_of_code(PelPdfDocument& document, PelFontInkSource& source, int32_t code) {
  return source.type3 ? type3_ink(document, source, code) : outline_ink(source, code);
}

// The ink of the codes read at once, into the reader's and the document's caches, and their
// union; once per source.
void read_codes_at_once(PelPdfDocument& document, PelGlyphInkReader& reader, int32_t font_number,
                        PelFontInkSource& source) {
  if (source.codes_read) return;
  source.codes_read = true;
  prepare_codes(document, font_number, source);
  std::vector<std::pair<uint64_t, PelGlyphInk>> found;
  for (const int32_t code : codes_read_at_once(source)) {
    found.emplace_back(ink_key(font_number, code), ink_of_code(document, source, code));
    source.codes_reach = joined_ink(source.codes_reach, found.back().second);
  }
  {
    std::unique_lock<std::shared_mutex> lock(reader.caches->ink_mutex);
    for (const auto& [key, ink] : found) reader.caches->ink_cache.emplace(key, ink);
    reader.caches->ink_codes_read.insert(font_number);
  }
  for (const auto& [key, ink] : found) reader.read.emplace(key, ink);
}

// One thread at a time reads a font's ink and reach: the others wait and then find them read.
std::shared_ptr<std::mutex> font_ink_lock(PelFontCaches& caches, int32_t font_number) {
  std::unique_lock<std::shared_mutex> lock(caches.ink_mutex);
  std::shared_ptr<std::mutex>& entry = caches.ink_font_locks[font_number];
  if (entry == nullptr) entry = std::make_shared<std::mutex>();
  return entry;
}

}  // namespace

PelGlyphInk read_glyph_ink(PelPdfDocument& document, PelGlyphInkReader& reader,
                           int32_t font_number, int32_t code) {
  const uint64_t key = ink_key(font_number, code);
  if (const auto hit = reader.read.find(key); hit != reader.read.end()) return hit->second;
  if (reader.caches == nullptr) reader.caches = &font_caches_of(document);
  PelFontCaches& caches = *reader.caches;
  {
    std::shared_lock<std::shared_mutex> lock(caches.ink_mutex);
    if (const auto hit = caches.ink_cache.find(key); hit != caches.ink_cache.end())
      return reader.read.emplace(key, hit->second).first->second;
  }
  const std::lock_guard<std::mutex> reading(*font_ink_lock(caches, font_number));
  {
    std::shared_lock<std::shared_mutex> lock(caches.ink_mutex);
    if (const auto hit = caches.ink_cache.find(key); hit != caches.ink_cache.end())
      return reader.read.emplace(key, hit->second).first->second;
  }
  // A program is opened once per reader (its reach may have opened it, or read its glyphs on
  // another page): the ink of all its codes is read at once, for the pages that follow, so that
  // they open it no more.
  std::unique_ptr<PelFontInkSource>& source = reader.fonts[font_number];
  if (source == nullptr) {
    source = open_font_ink(document, font_number);
    std::shared_lock<std::shared_mutex> lock(caches.ink_mutex);
    if (const auto known = caches.glyph_inks.find(font_number); known != caches.glyph_inks.end())
      source->glyph_inks = known->second;
    source->codes_read = caches.ink_codes_read.count(font_number) != 0;
  }
  prepare_codes(document, font_number, *source);
  read_codes_at_once(document, reader, font_number, *source);
  const PelGlyphInk ink = ink_of_code(document, *source, code);
  {
    std::unique_lock<std::shared_mutex> lock(caches.ink_mutex);
    caches.ink_cache.emplace(key, ink);
  }
  reader.read.emplace(key, ink);
  return ink;
}

}  // namespace PelExtract

namespace PelExtract {

PelGlyphInk read_font_reach(PelPdfDocument& document, PelGlyphInkReader& reader,
                            int32_t font_number) {
  if (reader.caches == nullptr) reader.caches = &font_caches_of(document);
  const auto cached = [&]() -> std::optional<PelGlyphInk> {
    std::shared_lock<std::shared_mutex> lock(reader.caches->ink_mutex);
    const auto hit = reader.caches->ink_reach.find(font_number);
    if (hit == reader.caches->ink_reach.end()) return std::nullopt;
    return hit->second;
  };
  if (const std::optional<PelGlyphInk> reach = cached()) return *reach;
  const std::lock_guard<std::mutex> reading(*font_ink_lock(*reader.caches, font_number));
  if (const std::optional<PelGlyphInk> reach = cached()) return *reach;
  std::unique_ptr<PelFontInkSource>& source = reader.fonts[font_number];
  if (source == nullptr) source = open_font_ink(document, font_number);
  PelGlyphInk reach;
  const bool few_glyphs = source->face != nullptr &&
                          (source->type0 || source->face->num_glyphs <= kLastSimpleFontCode + 1);
  if (source->face != nullptr && !source->substitute && few_glyphs) {
    // An embedded program: its glyphs, fewer than the codes of a subset, bound every code's ink.
    reach = every_glyph_reach(*source);
    if (reach.kind == PelInkKind::unknown && !source->type0) {
      read_codes_at_once(document, reader, font_number, *source);
      reach = source->codes_reach;
    } else if (!source->glyph_inks.empty()) {
      // Kept for the readers of later pages that open the program for the ink of a code: they
      // read how codes lead to glyphs, not the glyphs again.
      std::unique_lock<std::shared_mutex> lock(reader.caches->ink_mutex);
      reader.caches->glyph_inks.try_emplace(font_number, source->glyph_inks);
    }
    if (reach.kind == PelInkKind::unknown) {
      std::unique_lock<std::shared_mutex> lock(reader.caches->ink_mutex);
      return reader.caches->ink_reach.try_emplace(font_number, reach).first->second;
    }
  } else if (source->type3 || source->face != nullptr) {
    // A Type3 font's procedures, or the glyphs of a simple font's codes (a substitute's, or a
    // program with more glyphs than codes): read with the codes.
    read_codes_at_once(document, reader, font_number, *source);
    reach = source->codes_reach;
    if (source->type3) {
      std::unique_lock<std::shared_mutex> lock(reader.caches->ink_mutex);
      return reader.caches->ink_reach.try_emplace(font_number, reach).first->second;
    }
  }
  // Renderers never consult the declared box; it only widens the reach, and is all that is known
  // of a font without a program.
  reach = joined_ink(reach, declared_font_box(document, font_number));
  std::unique_lock<std::shared_mutex> lock(reader.caches->ink_mutex);
  return reader.caches->ink_reach.try_emplace(font_number, reach).first->second;
}

}  // namespace PelExtract
