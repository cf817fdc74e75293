/*
 * Works out which glyph of a FreeType face draws a character code. read_cid_to_gid_map reads the
 * descendant font's /CIDToGIDMap into a PelCidToGidMap: either an identity flag or a table that
 * cid_to_gid_map_from_bytes builds from a referenced stream. cid_to_glyph_index then uses that map
 * for Type0 fonts, and the face's charmaps for simple fonts.
 */
#include "pdf_fonts/cid_to_gid_map.h"

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

PelCidToGidMap cid_to_gid_map_from_bytes(std::span<const uint8_t> bytes) {
  PelCidToGidMap map;
  // Integer division drops a trailing odd byte: five bytes give two pairs. The bytes 01 02 give
  // glyph 0x0102, which is 258.
  const size_t pairs = bytes.size() / 2;
  map.gids.reserve(pairs);
  for (size_t i = 0; i < pairs; ++i) {
    map.gids.push_back(static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]));
  }
  // An empty stream leaves the map not present, so every code then resolves to glyph 0.
  map.present = !map.gids.empty();
  return map;
}

PelCidToGidMap read_cid_to_gid_map(PelPdfDocument& document, const PelPdfObject& font) {
  PelCidToGidMap map;
  PelPdfObject descendant;
  // Without a descendant font the map stays not present.
  if (!find_descendant_font(document, font, descendant)) return map;
  const std::string_view dict = descendant.dict_text;
  const size_t value = key_value_position(dict, "/CIDToGIDMap");
  if (value == std::string_view::npos) {
    map.present = map.identity = true;
    return map;
  }
  const std::string name = name_value_of_key(dict, "/CIDToGIDMap");
  if (name == "Identity") {
    map.present = map.identity = true;
    return map;
  }
  if (const int32_t number = reference_of_key(dict, "/CIDToGIDMap"); number > 0) {
    return cid_to_gid_map_from_bytes(font_stream_bytes(document, number));
  }
  // Neither a name nor a reference: the identity is the default.
  if (name.empty()) map.present = map.identity = true;
  // A name other than Identity, with no reference, reaches here with nothing set, so the map is
  // not present.
  return map;
}

uint32_t cid_to_glyph_index(bool is_type0, const PelCidToGidMap& map, FT_Face face, int64_t code) {
  // Glyph 0 is the "no glyph" answer for negative codes and for a missing face.
  if (code < 0 || face == nullptr) return 0;
  if (is_type0) {
    if (!map.present) return 0;
    if (map.identity) {
      // A face that reports no glyph count takes any code as its own glyph index.
      if (face->num_glyphs <= 0 || code < face->num_glyphs) return static_cast<uint32_t>(code);
      return 0;
    }
    // A code past the table's end gets 0: with three entries, code 5 gives 0.
    return static_cast<uint64_t>(code) < map.gids.size() ? map.gids[static_cast<size_t>(code)] : 0;
  }
  // Codes must fit FT_ULong, which is checked against the 32-bit range.
  if (code > UINT32_MAX) return 0;
  const auto char_code = static_cast<FT_ULong>(code);
  FT_UInt glyph = FT_Get_Char_Index(face, char_code);
  if (glyph != 0 || face->num_charmaps <= 0 || face->charmaps == nullptr) return glyph;
  // Searching calls FT_Set_Charmap, which changes the face itself, so the selected charmap is kept
  // here to be put back.
  FT_CharMap remembered = face->charmap;
  for (FT_Int i = 0; i < face->num_charmaps && glyph == 0; ++i) {
    FT_CharMap candidate = face->charmaps[i];
    if (candidate == nullptr || candidate == face->charmap) continue;
    // FT_Set_Charmap returns 0 on success; only then is the code looked up in the candidate.
    if (FT_Set_Charmap(face, candidate) == 0) glyph = FT_Get_Char_Index(face, char_code);
  }
  if (remembered != nullptr && face->charmap != remembered) FT_Set_Charmap(face, remembered);
  return glyph;
}

}  // namespace PelExtract
