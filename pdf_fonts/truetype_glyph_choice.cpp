#include "pdf_fonts/truetype_glyph_choice.h"

#include <initializer_list>
#include <string_view>
#include <unordered_map>

#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

#include "pdf_fonts/encodings.h"
#include "pdf_fonts/glyph_list.h"

namespace PelExtract {
namespace {

constexpr int32_t kCodes = 256;
// Descriptor flags.
constexpr int32_t kSymbolicFlag = 4;
constexpr int32_t kNonsymbolicFlag = 32;
// A symbol cmap may hold a code at these offsets: 0xF000 by convention, the others seen in fonts
// that pdfium still reads.
constexpr FT_ULong kSymbolOffsets[] = {0x0000, 0xF000, 0xF100, 0xF200};

// The Unicode value renderers give a glyph name: the glyph list's, or a uniXXXX or uXXXX[XX] name.
uint32_t name_unicode(const std::string& name) {
  if (name.empty()) return 0;
  if (const uint32_t listed = glyph_list_code_point(name)) return listed;
  const std::string_view view(name);
  const bool uni = view.size() == 7 && view.starts_with("uni");
  const bool u = !uni && view.size() >= 5 && view.size() <= 7 && view[0] == 'u';
  if (!uni && !u) return 0;
  uint32_t value = 0;
  for (char c : view.substr(uni ? 3 : 1)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return 0;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value <= 0x10FFFF ? value : 0;
}

uint32_t mac_roman_code(const std::string& name) {
  static const std::unordered_map<std::string, uint32_t> codes = [] {
    std::unordered_map<std::string, uint32_t> table;
    for (uint32_t code = 0; code < kCodes; ++code)
      if (kMacRomanEncodingNames[code] != nullptr) table.emplace(kMacRomanEncodingNames[code], code);
    return table;
  }();
  const auto hit = codes.find(name);
  return hit == codes.end() ? 0 : hit->second;
}

// The program's cmap subtables by what renderers look for: those written in the program, and for
// pdfium also the Unicode one FreeType makes up from the post table's names.
struct PelCmaps {
  FT_CharMap unicode = nullptr;     // (3,1) or any platform 0 subtable, the last one
  FT_CharMap ms_unicode = nullptr;  // (3,1)
  FT_CharMap mac_roman = nullptr;   // (1,0)
  FT_CharMap ms_symbol = nullptr;   // (3,0)
  FT_CharMap first = nullptr;
  bool windows_platform = false;    // some subtable of platform 0 or 3
  bool mac_platform = false;        // some subtable of platform 1
};

PelCmaps cmaps_of(FT_Face face, bool with_made_up) {
  PelCmaps cmaps;
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (map == nullptr || (!with_made_up && FT_Get_CMap_Format(map) < 0)) continue;
    if (cmaps.first == nullptr) cmaps.first = map;
    const FT_UShort platform = map->platform_id;
    const FT_UShort encoding = map->encoding_id;
    if ((platform == 3 && encoding == 1) || platform == 0) cmaps.unicode = map;
    if (platform == 3 && encoding == 1 && cmaps.ms_unicode == nullptr) cmaps.ms_unicode = map;
    if (platform == 1 && encoding == 0 && cmaps.mac_roman == nullptr) cmaps.mac_roman = map;
    if (platform == 3 && encoding == 0 && cmaps.ms_symbol == nullptr) cmaps.ms_symbol = map;
    cmaps.windows_platform = cmaps.windows_platform || platform == 0 || platform == 3;
    cmaps.mac_platform = cmaps.mac_platform || platform == 1;
  }
  return cmaps;
}

FT_UInt glyph_in(FT_Face face, FT_CharMap map, FT_ULong code) {
  if (map == nullptr || FT_Set_Charmap(face, map) != 0) return 0;
  return FT_Get_Char_Index(face, code);
}

// The code itself, else at 0xF000 on (the convention of symbol cmaps).
FT_UInt code_glyph(FT_Face face, FT_CharMap map, FT_ULong code) {
  const FT_UInt glyph = glyph_in(face, map, code);
  return glyph != 0 ? glyph : glyph_in(face, map, 0xF000 + code);
}

FT_UInt glyph_by_name(FT_Face face, const std::string& name) {
  if (name.empty() || !FT_HAS_GLYPH_NAMES(face)) return 0;
  return FT_Get_Name_Index(face, name.c_str());
}

FT_UInt symbol_glyph(FT_Face face, FT_CharMap map, FT_ULong code) {
  for (FT_ULong offset : kSymbolOffsets)
    if (const FT_UInt glyph = glyph_in(face, map, offset + code); glyph != 0) return glyph;
  return 0;
}

uint32_t text_unicode(const PelTrueTypeEncoding& encoding, int32_t code) {
  if (encoding.unicode == nullptr) return 0;
  const auto hit = encoding.unicode->find(code);
  if (hit == encoding.unicode->end() || hit->second.empty() || hit->second.front() <= 0) return 0;
  return static_cast<uint32_t>(hit->second.front());
}

using PelCodeNames = std::array<std::string, kCodes>;

// The names of a base encoding table (none when null) with the differences over them.
PelCodeNames code_names(const PelGlyphNameTable* base, const PelTrueTypeEncoding& encoding,
                        bool with_differences) {
  PelCodeNames names;
  for (int32_t code = 0; code < kCodes && base != nullptr; ++code)
    if ((*base)[code] != nullptr) names[code] = (*base)[code];
  if (with_differences)
    for (const auto& [code, name] : encoding.differences) names[code] = name;
  return names;
}

bool is_one_of(const std::string& name, std::initializer_list<std::string_view> names) {
  for (std::string_view candidate : names)
    if (name == candidate) return true;
  return false;
}

constexpr size_t kPoppler = 0, kPdfium = 1, kMupdf = 2;

// Poppler reads the subtables written in the program. With an encoding (a WinAnsi, MacRoman or
// MacExpert base, or differences) the names go through the Unicode cmap, else through the Mac
// cmap by their Mac Roman codes, and a symbolic font's codes straight through the symbol or Mac
// cmap; without one the codes go straight through the symbol, Mac or first cmap. The post table
// serves what these leave out.
void poppler_glyphs(FT_Face face, const PelTrueTypeEncoding& encoding, PelTrueTypeCodeGlyphs& out) {
  const PelCmaps cmaps = cmaps_of(face, false);
  const std::string& base_name = encoding.base_encoding;
  const bool counted_base = is_one_of(base_name, {"WinAnsiEncoding", "MacRomanEncoding",
                                                  "MacExpertEncoding"});
  const bool has_encoding = counted_base || (encoding.encoding_is_dict && !encoding.differences.empty());
  const PelGlyphNameTable* base = base_encoding_names(base_name);
  if (base == nullptr || (encoding.encoding_is_dict && !counted_base)) base = &kWinAnsiEncodingNames;
  const PelCodeNames names = code_names(base, encoding, true);
  const bool symbolic = (encoding.flags & kSymbolicFlag) != 0;
  FT_CharMap cmap = cmaps.first;
  bool mac_names = false;
  bool unicode_names = false;
  if (!has_encoding) {
    if (cmaps.ms_symbol != nullptr) {
      cmap = cmaps.ms_symbol;
    } else if (cmaps.mac_roman != nullptr) {
      cmap = cmaps.mac_roman;
    }
  } else if (cmaps.unicode != nullptr) {
    cmap = cmaps.unicode;
    unicode_names = true;
  } else if (base_name == "MacRomanEncoding" && cmaps.mac_roman != nullptr) {
    cmap = cmaps.mac_roman;
    mac_names = true;
  } else if (symbolic && cmaps.ms_symbol != nullptr) {
    cmap = cmaps.ms_symbol;
  } else if (symbolic && cmaps.mac_roman != nullptr) {
    cmap = cmaps.mac_roman;
  } else if (cmaps.mac_roman != nullptr) {
    cmap = cmaps.mac_roman;
    mac_names = true;
  }
  for (int32_t code = 0; code < kCodes; ++code) {
    FT_UInt glyph = 0;
    const std::string& name = names[code];
    if (mac_names) {
      if (const uint32_t mac = mac_roman_code(name); mac != 0) glyph = glyph_in(face, cmap, mac);
    } else if (unicode_names) {
      uint32_t unicode = name_unicode(name);
      if (unicode == 0) unicode = text_unicode(encoding, code);
      if (unicode != 0) glyph = glyph_in(face, cmap, unicode);
    } else {
      glyph = code_glyph(face, cmap, static_cast<FT_ULong>(code));
    }
    if (glyph == 0) glyph = glyph_by_name(face, name);
    out[code][kPoppler] = glyph;
  }
}

// pdfium's base encoding of an embedded TrueType program: WinAnsi, MacRoman or MacExpert when
// named, Standard for a font not flagged symbolic that names none of them; a symbolic font's
// WinAnsi or MacRoman gives way to what its cmaps serve.
const PelGlyphNameTable* pdfium_base(const PelTrueTypeEncoding& encoding, const PelCmaps& cmaps) {
  const std::string& name = encoding.base_encoding;
  const PelGlyphNameTable* base = nullptr;
  if (name == "WinAnsiEncoding") base = &kWinAnsiEncodingNames;
  if (name == "MacRomanEncoding") base = &kMacRomanEncodingNames;
  if (name == "MacExpertEncoding")
    base = encoding.encoding_is_dict ? &kMacExpertEncodingNames : &kWinAnsiEncodingNames;
  const bool symbolic = (encoding.flags & kSymbolicFlag) != 0;
  if (base == nullptr) return symbolic ? nullptr : &kStandardEncodingNames;
  if (symbolic && (cmaps.windows_platform || cmaps.mac_platform)) {
    if (base == &kWinAnsiEncodingNames && !cmaps.windows_platform)
      return cmaps.mac_platform ? &kMacRomanEncodingNames : nullptr;
    if (base == &kMacRomanEncodingNames && !cmaps.mac_platform)
      return cmaps.windows_platform ? &kWinAnsiEncodingNames : nullptr;
  }
  return base;
}

bool any_glyph(const PelTrueTypeCodeGlyphs& glyphs, size_t renderer) {
  for (const auto& row : glyphs)
    if (row[renderer] != 0) return true;
  return false;
}

// pdfium, through FreeType's cmaps: for a font flagged nonsymbolic, or a plain WinAnsi or
// MacRoman one, the names through the Unicode cmap (else the Mac and symbol ones, in the order the
// flag gives), the post table after; for the others the codes straight through the symbol, Mac and
// Unicode cmaps, the first that serves.
void pdfium_glyphs(FT_Face face, const PelTrueTypeEncoding& encoding, FT_CharMap selected,
                   PelTrueTypeCodeGlyphs& out) {
  const PelCmaps cmaps = cmaps_of(face, true);
  const PelGlyphNameTable* base = pdfium_base(encoding, cmaps);
  const PelCodeNames names = code_names(base, encoding, encoding.encoding_is_dict);
  const bool has_differences = encoding.encoding_is_dict && !encoding.differences.empty();
  const bool plain_base = base == &kWinAnsiEncodingNames || base == &kMacRomanEncodingNames;
  const bool nonsymbolic = (encoding.flags & kNonsymbolicFlag) != 0;
  if ((plain_base && !has_differences) || nonsymbolic) {
    FT_CharMap cmap = cmaps.ms_unicode;
    if (cmap == nullptr && nonsymbolic) cmap = cmaps.mac_roman != nullptr ? cmaps.mac_roman : cmaps.ms_symbol;
    if (cmap == nullptr && !nonsymbolic) cmap = cmaps.ms_symbol != nullptr ? cmaps.ms_symbol : cmaps.mac_roman;
    for (int32_t code = 0; code < kCodes; ++code) {
      const std::string& name = names[code];
      if (name.empty()) {
        out[code][kPdfium] = glyph_in(face, cmap != nullptr ? cmap : selected,
                                      static_cast<FT_ULong>(code));
        continue;
      }
      const uint32_t unicode = name_unicode(name);
      FT_UInt glyph = 0;
      if (cmap != nullptr && cmap == cmaps.ms_symbol) {
        glyph = symbol_glyph(face, cmap, static_cast<FT_ULong>(code));
      } else if (unicode != 0 && cmap != nullptr && cmap == cmaps.ms_unicode) {
        glyph = glyph_in(face, cmap, unicode);
      } else if (unicode != 0 && cmap != nullptr && cmap == cmaps.mac_roman) {
        const uint32_t mac = mac_roman_code(name);
        glyph = mac != 0 ? glyph_in(face, cmap, mac) : glyph_by_name(face, name);
      }
      if (glyph == 0) glyph = glyph_by_name(face, name);
      if (glyph == 0) {
        if (const uint32_t text = text_unicode(encoding, code); text != 0 && cmap != nullptr)
          glyph = glyph_in(face, cmap, text);
      }
      out[code][kPdfium] = glyph;
    }
    return;
  }
  if (cmaps.ms_symbol != nullptr) {
    for (int32_t code = 0; code < kCodes; ++code)
      out[code][kPdfium] = symbol_glyph(face, cmaps.ms_symbol, static_cast<FT_ULong>(code));
    if (any_glyph(out, kPdfium)) return;
  }
  if (cmaps.mac_roman != nullptr) {
    for (int32_t code = 0; code < kCodes; ++code)
      out[code][kPdfium] = glyph_in(face, cmaps.mac_roman, static_cast<FT_ULong>(code));
    return;
  }
  if (cmaps.unicode != nullptr) {
    for (int32_t code = 0; code < kCodes; ++code)
      out[code][kPdfium] = glyph_in(face, cmaps.unicode, static_cast<FT_ULong>(code));
    if (any_glyph(out, kPdfium)) return;
  }
  for (int32_t code = 0; code < kCodes; ++code)
    out[code][kPdfium] = face->num_glyphs > code ? static_cast<FT_UInt>(code) : 0;
}

// MuPDF reads the subtables written in the program; a font is symbolic when flagged so and not
// also nonsymbolic. It takes the symbol cmap of a symbolic font, else the Unicode, the Mac or the
// first one, and draws each code there (at 0xF000 too); a font not symbolic draws its names
// through the Unicode or Mac cmap instead, a symbolic one outside the symbol cmap by the post
// table's names.
void mupdf_glyphs(FT_Face face, const PelTrueTypeEncoding& encoding, PelTrueTypeCodeGlyphs& out) {
  const PelCmaps cmaps = cmaps_of(face, false);
  const bool symbolic = (encoding.flags & kSymbolicFlag) != 0 &&
                        (encoding.flags & kNonsymbolicFlag) == 0;
  FT_CharMap cmap = cmaps.first;
  if (symbolic && cmaps.ms_symbol != nullptr) {
    cmap = cmaps.ms_symbol;
  } else if (cmaps.ms_unicode != nullptr) {
    cmap = cmaps.ms_unicode;
  } else if (cmaps.mac_roman != nullptr) {
    cmap = cmaps.mac_roman;
  }
  const PelGlyphNameTable* base = base_encoding_names(encoding.base_encoding);
  if (base == nullptr && !symbolic) base = &kStandardEncodingNames;
  const PelCodeNames names = code_names(base, encoding, true);
  const bool symbol_cmap = cmap != nullptr && cmap == cmaps.ms_symbol;
  for (int32_t code = 0; code < kCodes; ++code) {
    FT_UInt glyph = code_glyph(face, cmap, static_cast<FT_ULong>(code));
    const std::string& name = names[code];
    if (!name.empty() && cmap != nullptr) {
      if (!symbolic && cmap->platform_id == 3) {
        if (const uint32_t unicode = name_unicode(name); unicode != 0)
          if (const FT_UInt named = code_glyph(face, cmap, unicode); named != 0) glyph = named;
      } else if (!symbolic && cmap->platform_id == 1) {
        const uint32_t mac = mac_roman_code(name);
        glyph = mac != 0 ? code_glyph(face, cmap, mac) : glyph_by_name(face, name);
      } else if (!symbol_cmap) {
        glyph = glyph_by_name(face, name);
        if (glyph == 0) glyph = code_glyph(face, cmap, static_cast<FT_ULong>(code));
      }
    }
    out[code][kMupdf] = glyph;
  }
}

}  // namespace

bool reads_glyphs_through_cmap(FT_Face face, bool truetype_subtype) {
  if (face == nullptr) return false;
  const char* format = FT_Get_Font_Format(face);
  if (format != nullptr && std::string_view(format) == "TrueType") return true;
  return truetype_subtype && FT_IS_SFNT(face);
}

PelTrueTypeCodeGlyphs truetype_code_glyphs(FT_Face face, const PelTrueTypeEncoding& encoding) {
  PelTrueTypeCodeGlyphs glyphs{};
  if (face == nullptr) return glyphs;
  const FT_CharMap selected = face->charmap;
  poppler_glyphs(face, encoding, glyphs);
  pdfium_glyphs(face, encoding, selected, glyphs);
  mupdf_glyphs(face, encoding, glyphs);
  if (selected != nullptr) FT_Set_Charmap(face, selected);
  return glyphs;
}

}  // namespace PelExtract
