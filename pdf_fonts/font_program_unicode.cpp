/*
 * Recovers Unicode from embedded font programs through FreeType. A simple font's built-in encoding
 * becomes code-to-glyph-name characters. A composite font's glyphs become CID-to-characters
 * through the program's Unicode charmap, else its glyph names. cids_to_unicode then rekeys the
 * result by character code. Program bytes come from the descriptor's /FontFile keys and are passed
 * to hold_font_program. An atomic counter tallies every program opened and is read by
 * font_program_unicode_reads.
 */
#include "pdf_fonts/font_program_unicode.h"

#include <atomic>
#include <unordered_map>

#include "pdf/dict_text.h"
#include "pdf_fonts/freetype_library.h"
#include "pdf_fonts/freetype_measure.h"
#include "pdf_fonts/glyph_list.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/held_font_programs.h"

namespace PelExtract {
namespace {

// Relaxed ordering is enough because only the running total is read; nothing else is ordered by
// it.
std::atomic<uint64_t> program_reads{0};

// Longest glyph name read from a program; PostScript allows 127 characters.
constexpr FT_UInt kGlyphNameBytes = 128;

bool is_private_use(uint32_t value) { return value >= 0xE000 && value <= 0xF8FF; }

bool is_decimal(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Names like g12, a7 or 12 number the glyphs of a program rather than name characters; read as
// code points they would give arbitrary text.
bool is_numbering_name(std::string_view name) {
  // Example: "g12.alt" is cut to "g12" and then to "12", which is decimal, so it gives no text.
  // "a" alone becomes empty and counts as a real name, as does "uni0041".
  if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (!name.empty() && (name[0] == 'g' || name[0] == 'a')) name.remove_prefix(1);
  return is_decimal(name);
}

std::vector<int32_t> characters_of_glyph_name(FT_Face face, FT_UInt glyph) {
  char name[kGlyphNameBytes] = {};
  // A failed lookup or an empty name gives no characters. The zero-filled buffer holds up to 127
  // characters plus the terminator.
  if (FT_Get_Glyph_Name(face, glyph, name, kGlyphNameBytes) != 0 || name[0] == '\0') return {};
  if (is_numbering_name(name)) return {};
  return glyph_name_to_unicode_sequence(name);
}

// The program's own encoding: the charmap FreeType builds from a Type1 or CFF built-in encoding.
FT_CharMap builtin_encoding_charmap(FT_Face face) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    const FT_CharMap charmap = face->charmaps[i];
    switch (charmap->encoding) {
      case FT_ENCODING_ADOBE_CUSTOM:
      case FT_ENCODING_ADOBE_STANDARD:
      case FT_ENCODING_ADOBE_EXPERT:
        return charmap;
      default:
        break;
    }
  }
  return nullptr;
}

// glyph -> the smallest code point the Unicode charmap gives it, one outside the Private Use Area
// when there is one.
std::unordered_map<FT_UInt, uint32_t> glyph_code_points(FT_Face face) {
  std::unordered_map<FT_UInt, uint32_t> glyphs;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return glyphs;
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
    // Codes that are not Unicode scalar values, or are control characters below 0x20, are skipped.
    if (!is_unicode_scalar(static_cast<int64_t>(code)) || code < 0x20) continue;
    const auto [entry, added] = glyphs.try_emplace(glyph, static_cast<uint32_t>(code));
    // The first code seen for a glyph is kept unless it is private use and a later one is not.
    // Codes arrive in increasing order, so the kept value is the smallest of its kind.
    if (!added && is_private_use(entry->second) && !is_private_use(static_cast<uint32_t>(code))) {
      entry->second = static_cast<uint32_t>(code);
    }
  }
  return glyphs;
}

}  // namespace

uint64_t font_program_unicode_reads() { return program_reads.load(std::memory_order_relaxed); }

std::vector<uint8_t> embedded_program_bytes(std::string_view descriptor, const PelFontObjectSource& source) {
  // The first key holding a reference above 0 is used, in the order /FontFile2, /FontFile,
  // /FontFile3. Its bytes are passed to hold_font_program before being returned.
  for (const std::string_view key : {"/FontFile2", "/FontFile", "/FontFile3"}) {
    if (const int32_t number = reference_of_key(descriptor, key); number > 0) {
      std::vector<uint8_t> bytes = source.stream_bytes(number);
      hold_font_program(number, bytes);
      return bytes;
    }
  }
  return {};
}

std::vector<std::pair<int32_t, std::vector<int32_t>>> program_builtin_encoding(std::span<const uint8_t> program) {
  std::vector<std::pair<int32_t, std::vector<int32_t>>> names;
  const PelFtFace face = open_memory_face(thread_freetype_library(), program);
  program_reads.fetch_add(1, std::memory_order_relaxed);
  // The counter is bumped even when opening fails. A face without glyph names, or without an Adobe
  // built-in charmap, gives no entries.
  if (face == nullptr || !FT_HAS_GLYPH_NAMES(face.get())) return names;
  const FT_CharMap charmap = builtin_encoding_charmap(face.get());
  if (charmap == nullptr || FT_Set_Charmap(face.get(), charmap) != 0) return names;
  // Only single-byte codes 0 to 255 are tried, and glyph 0 is skipped.
  for (int32_t code = 0; code < 256; ++code) {
    const FT_UInt glyph = FT_Get_Char_Index(face.get(), static_cast<FT_ULong>(code));
    if (glyph == 0) continue;
    if (std::vector<int32_t> values = characters_of_glyph_name(face.get(), glyph); !values.empty()) {
      names.emplace_back(code, std::move(values));
    }
  }
  return names;
}

CodeToUnicodeMap program_cid_unicode(std::span<const uint8_t> program, const PelCidToGidMap& cid_to_gid) {
  CodeToUnicodeMap map;
  // The face is not opened when no CID-to-glyph map is present.
  if (!cid_to_gid.present) return map;
  const PelFtFace face = open_memory_face(thread_freetype_library(), program);
  program_reads.fetch_add(1, std::memory_order_relaxed);
  if (face == nullptr || face->num_glyphs <= 0) return map;
  const std::unordered_map<FT_UInt, uint32_t> code_points = glyph_code_points(face.get());
  const bool names = FT_HAS_GLYPH_NAMES(face.get());
  auto characters = [&](FT_UInt glyph) -> std::vector<int32_t> {
    // Glyph 0 and indices beyond the program's glyph count give nothing. A charmap code point is
    // preferred over the glyph's name.
    if (glyph == 0 || glyph >= static_cast<FT_ULong>(face->num_glyphs)) return {};
    if (const auto hit = code_points.find(glyph); hit != code_points.end()) {
      return {static_cast<int32_t>(hit->second)};
    }
    return names ? characters_of_glyph_name(face.get(), glyph) : std::vector<int32_t>{};
  };
  // For an identity map, CIDs run up to the program's glyph count; otherwise they run up to the
  // table's length. CID 0 is never mapped.
  const size_t cids = cid_to_gid.identity ? static_cast<size_t>(face->num_glyphs) : cid_to_gid.gids.size();
  for (size_t cid = 1; cid < cids; ++cid) {
    const FT_UInt glyph = cid_to_gid.identity ? static_cast<FT_UInt>(cid) : cid_to_gid.gids[cid];
    if (std::vector<int32_t> values = characters(glyph); !values.empty()) {
      map.emplace(static_cast<int32_t>(cid), std::move(values));
    }
  }
  return map;
}

std::vector<std::pair<int32_t, std::vector<int32_t>>> simple_font_program_encoding(std::string_view font,
                                                                                 const PelFontObjectSource& source) {
  const std::string descriptor = referenced_or_inline_dict(font, "/FontDescriptor", source);
  // A TrueType program has no built-in encoding of glyph names.
  if (descriptor.empty() || reference_of_key(descriptor, "/FontFile2") > 0) return {};
  // The program bytes are looked up only after the check above, so a /FontFile2 reference ends the
  // search without reading the stream.
  const std::vector<uint8_t> program = embedded_program_bytes(descriptor, source);
  if (program.empty()) return {};
  return program_builtin_encoding(program);
}

CodeToUnicodeMap composite_font_program_unicode(std::string_view descendant, const PelFontObjectSource& source,
                                                const CodeToUnicodeMap* code_cids) {
  const std::string descriptor = referenced_or_inline_dict(descendant, "/FontDescriptor", source);
  if (descriptor.empty()) return {};
  const std::vector<uint8_t> program = embedded_program_bytes(descriptor, source);
  if (program.empty()) return {};
  // A CFF-based descendant draws glyph CID; a TrueType one maps CIDs through /CIDToGIDMap.
  PelCidToGidMap cid_to_gid{true, true, {}};
  // The map starts as a present identity map. A CIDFontType2 with a /CIDToGIDMap stream uses that
  // table, and one naming anything but Identity yields an empty result.
  if (name_value_of_key(descendant, "/Subtype") == "CIDFontType2") {
    if (const int32_t number = reference_of_key(descendant, "/CIDToGIDMap"); number > 0) {
      cid_to_gid = cid_to_gid_map_from_bytes(source.stream_bytes(number));
    } else if (const std::string name = name_value_of_key(descendant, "/CIDToGIDMap"); !name.empty() && name != "Identity") {
      return {};
    }
  }
  return cids_to_unicode(code_cids, program_cid_unicode(program, cid_to_gid));
}

CodeToUnicodeMap cids_to_unicode(const CodeToUnicodeMap* code_cids, const CodeToUnicodeMap& cid_unicode) {
  // A null code_cids means codes already are CIDs. Otherwise each code's first CID is looked up:
  // code 0x0102 with CID 37, and CID 37 mapped to {0x4E00}, gives 0x0102 mapped to {0x4E00}. Codes
  // with an empty CID list or an unmapped CID are dropped.
  if (code_cids == nullptr) return cid_unicode;
  CodeToUnicodeMap map;
  for (const auto& [code, cid] : *code_cids) {
    if (cid.empty()) continue;
    if (const auto hit = cid_unicode.find(cid.front()); hit != cid_unicode.end()) map.emplace(code, hit->second);
  }
  return map;
}

}  // namespace PelExtract
