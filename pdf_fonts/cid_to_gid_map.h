// Which glyph of a font program draws a code: the /CIDToGIDMap of a composite font, and the
// charmaps of a simple font's program.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pdf_fonts/freetype_library.h"

namespace PelExtract {

struct PelPdfDocument;
struct PelPdfObject;

struct PelCidToGidMap {
  bool present = false;   // a map applies
  bool identity = false;  // glyph index = CID
  std::vector<uint16_t> gids;  // index = CID; empty for the identity
};

// The table form of a map stream: one big-endian 16-bit glyph index per byte pair, a final odd
// byte ignored. Not present when fewer than two bytes are given.
PelCidToGidMap cid_to_gid_map_from_bytes(std::span<const uint8_t> bytes);

// The /CIDToGIDMap of a Type0 font's descendant: the identity when absent or named Identity, the
// table of a referenced stream, else not present.
PelCidToGidMap read_cid_to_gid_map(PelPdfDocument& document, const PelPdfObject& font);

// Glyph index of `code` in `face`, 0 for none. For a simple font the other charmaps of the face
// are searched when the selected one lacks the code; the selected charmap is restored afterwards.
uint32_t cid_to_glyph_index(bool is_type0, const PelCidToGidMap& map, FT_Face face, int64_t code);

}  // namespace PelExtract
