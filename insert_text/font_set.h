#pragma once
// The process-wide insertion font set: every TrueType and OpenType file of one directory, loaded
// once and kept until another directory is asked for, with each font's per-insertion usage state.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "insert_text/code_point_coverage.h"

namespace Pellura {

// A glyph's vertical ink extent in font units (both 0 for a glyph without outline).
struct GlyphInk {
  int32_t y_min = 0;
  int32_t y_max = 0;
};

// One loaded font file. Owns its bytes, both faces and both HarfBuzz fonts; movable only.
struct FontSlot {
  std::vector<uint8_t> font_data;  // the face reads this buffer: never copied or reallocated
  FT_Face face = nullptr;
  hb_font_t* hb_font = nullptr;
  std::string resource_name;
  int32_t type0_object = -1;
  bool used = false;
  std::string family;
  std::string name_key;
  bool bold = false;
  bool italic = false;
  // From the fonts shipped with the module: matched only where the caller's folder has no font
  // for the text.
  bool builtin = false;
  std::unordered_set<uint32_t> used_code_points;
  std::map<uint32_t, std::vector<uint32_t>> glyph_unicodes;
  PelExtract::CodePointCoverage coverage;  // what the Unicode charmap maps
  // Where the font stands among those of its folder and style that have a character, when no
  // family is asked: 0 for the plain face of a sans-serif family, higher for the other designs
  // and for display, math, monospaced, condensed, light and other weight or width variants.
  int32_t variant_rank = 0;
  std::vector<uint8_t> embedded_data;
  FT_Face embedded_face = nullptr;
  hb_font_t* embedded_hb_font = nullptr;
  // Ink of the glyphs laid out so far, of `face` and of `embedded_face` (whose glyph ids are the
  // subset's); written under shaping_mutex.
  std::unordered_map<uint32_t, GlyphInk> glyph_ink;
  std::unordered_map<uint32_t, GlyphInk> embedded_glyph_ink;

  FontSlot() = default;
  FontSlot(const FontSlot&) = delete;
  FontSlot& operator=(const FontSlot&) = delete;
  FontSlot(FontSlot&& other) noexcept;
  FontSlot& operator=(FontSlot&& other) noexcept;
  ~FontSlot();
};

}  // namespace Pellura

namespace PelExtract {

using Pellura::FontSlot;
using Pellura::GlyphInk;

// Indexed [bold][italic].
using FontSlotBuckets = std::array<std::array<std::vector<FontSlot>, 2>, 2>;
using FontCoverageBuckets = std::array<std::array<std::vector<CodePointCoverage>, 2>, 2>;

// Process-wide insertion state, guarded by insert_mutex.
extern std::mutex insert_mutex;
extern FT_Library insertion_freetype_library;
extern FontSlotBuckets font_slot_buckets;
extern FontCoverageBuckets font_coverage_buckets;
// Empty optional: no set loaded yet (distinct from every directory, the empty one included).
extern std::optional<std::string> cached_fonts_dir;

// Appends a slot for every usable .ttf/.otf file of the directory (not recursive); an entry whose
// status cannot be read is skipped, and so is a font without outlines (a colour-bitmap font draws
// nothing as a PDF font). The files are taken in the order of their names (bytewise), and each
// bucket's new slots then by `variant_rank`, so the choice never depends on the listing order.
// Filesystem errors while the directory itself is inspected or listed are thrown as
// std::filesystem::filesystem_error.
void load_fonts_from_directory(const std::string& directory, FT_Library library,
                               FontSlotBuckets& buckets);

// Opens face 0 of `font_data` and fills the slot's loaded members; false when FreeType refuses.
bool open_font_slot(FontSlot& slot, std::vector<uint8_t> font_data, FT_Library library,
                    const std::string& file_name);

// Whether the face holds glyph outlines (TrueType or CFF), which a PDF font program needs.
bool face_has_outlines(FT_Face face);

// Reloads the set for `fonts_dir`, followed in every bucket by the fonts shipped beside the
// module (`builtin`, drawing what the folder's fonts lack), or resets
// the usage state of the set already loaded from it; false, with a line on standard error, when no
// font can be found anywhere. A load that fails or throws leaves the set loaded before in place.
bool load_font_set(const std::string& fonts_dir, FT_Library library);

void reset_slot_usage(FontSlot& slot);
void reset_font_set_usage();

}  // namespace PelExtract
