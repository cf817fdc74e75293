#include "insert_text/font_set.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <utility>

#include <hb-ft.h>
#include FT_PARAMETER_TAGS_H
#include FT_TRUETYPE_TABLES_H

#include "pdf/text_primitives.h"
#include "pdf_fonts/shipped_fonts.h"
#include "insert_text/font_matching.h"

namespace Pellura {

namespace {

void release_fonts(FontSlot& slot) {
  if (slot.embedded_hb_font) hb_font_destroy(slot.embedded_hb_font);
  if (slot.embedded_face) FT_Done_Face(slot.embedded_face);
  if (slot.hb_font) hb_font_destroy(slot.hb_font);
  if (slot.face) FT_Done_Face(slot.face);
  slot.embedded_hb_font = nullptr;
  slot.embedded_face = nullptr;
  slot.hb_font = nullptr;
  slot.face = nullptr;
}

}  // namespace

FontSlot::FontSlot(FontSlot&& other) noexcept { *this = std::move(other); }

FontSlot& FontSlot::operator=(FontSlot&& other) noexcept {
  if (this == &other) return *this;
  release_fonts(*this);
  font_data = std::move(other.font_data);
  face = std::exchange(other.face, nullptr);
  hb_font = std::exchange(other.hb_font, nullptr);
  resource_name = std::move(other.resource_name);
  type0_object = other.type0_object;
  used = other.used;
  family = std::move(other.family);
  name_key = std::move(other.name_key);
  bold = other.bold;
  italic = other.italic;
  builtin = other.builtin;
  variant_rank = other.variant_rank;
  used_code_points = std::move(other.used_code_points);
  glyph_unicodes = std::move(other.glyph_unicodes);
  coverage = std::move(other.coverage);
  embedded_data = std::move(other.embedded_data);
  embedded_face = std::exchange(other.embedded_face, nullptr);
  embedded_hb_font = std::exchange(other.embedded_hb_font, nullptr);
  glyph_ink = std::move(other.glyph_ink);
  embedded_glyph_ink = std::move(other.embedded_glyph_ink);
  other.font_data.clear();
  other.coverage = {};
  other.embedded_data.clear();
  return *this;
}

// Each HarfBuzz font goes before its face and each face before the bytes it reads; the members
// declared earlier (the buffers) are destroyed after this body.
FontSlot::~FontSlot() { release_fonts(*this); }

}  // namespace Pellura

namespace PelExtract {

std::mutex insert_mutex;
FT_Library insertion_freetype_library = nullptr;
FontSlotBuckets font_slot_buckets;
FontCoverageBuckets font_coverage_buckets;
std::optional<std::string> cached_fonts_dir;

namespace {

bool read_whole_file(const std::filesystem::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;
  in.seekg(0);
  out.resize(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), size);
  return static_cast<bool>(in);
}

bool has_font_extension(const std::filesystem::path& path) {
  const std::string extension = to_lower_ascii(path.extension().string());
  return extension == ".ttf" || extension == ".otf";
}

// Words of a family name that mark a design made for a special use or a weight or width apart
// from the plain face.
constexpr std::array<std::string_view, 9> kVariantWords = {
    "display", "math", "mono", "condensed", "narrow", "light", "thin", "black", "heavy"};
constexpr uint16_t kPlainWeight = 400;
constexpr uint16_t kBoldWeight = 700;
constexpr uint16_t kNormalWidth = 5;

int32_t variant_rank_of(const FontSlot& slot) {
  const std::string family = to_lower_ascii(slot.family);
  int32_t variants = 0;
  for (std::string_view word : kVariantWords) {
    if (family.find(word) != std::string::npos) ++variants;
  }
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(slot.face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF) {
    const int32_t plain = slot.bold ? kBoldWeight : kPlainWeight;
    if (os2->usWeightClass != 0 && std::abs(os2->usWeightClass - plain) >= 100) ++variants;
    if (os2->usWidthClass != 0 && os2->usWidthClass != kNormalWidth) ++variants;
  }
  const bool sans = family.find("sans") != std::string::npos;
  return 2 * variants + (sans ? 0 : 1);
}

}  // namespace

bool face_has_outlines(FT_Face face) {
  if (!face || !FT_IS_SCALABLE(face)) return false;
  if (!FT_IS_SFNT(face)) return true;  // a bare CFF or Type 1 program is all outlines
  for (FT_ULong tag : {FT_MAKE_TAG('g', 'l', 'y', 'f'), FT_MAKE_TAG('C', 'F', 'F', ' '),
                       FT_MAKE_TAG('C', 'F', 'F', '2')}) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0) return true;
  }
  return false;
}

bool open_font_slot(FontSlot& slot, std::vector<uint8_t> font_data, FT_Library library,
                    const std::string& file_name) {
  slot.font_data = std::move(font_data);
  FT_Face face = nullptr;
  // The family of the font's own name ("DejaVu Sans Mono", "DejaVu Serif Condensed"), not the
  // typographic family that groups widths and weights under one name ("DejaVu Serif"): a
  // request names the family it wants to see.
  FT_Parameter own_family{FT_PARAM_TAG_IGNORE_TYPOGRAPHIC_FAMILY, nullptr};
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY | FT_OPEN_PARAMS;
  args.memory_base = slot.font_data.data();
  args.memory_size = static_cast<FT_Long>(slot.font_data.size());
  args.num_params = 1;
  args.params = &own_family;
  if (FT_Open_Face(library, &args, 0, &face) != 0) {
    slot.font_data.clear();
    return false;
  }
  slot.face = face;
  slot.family = face->family_name ? face->family_name : "";
  const std::string lower_family = to_lower_ascii(slot.family);
  const std::string lower_file = to_lower_ascii(file_name);
  slot.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ||
              lower_file.find("bold") != std::string::npos ||
              lower_family.find("bold") != std::string::npos;
  slot.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ||
                lower_file.find("italic") != std::string::npos ||
                lower_file.find("oblique") != std::string::npos ||
                lower_family.find("italic") != std::string::npos;
  slot.name_key = normalize_font_name(slot.family);
  slot.coverage = {};
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
       code = FT_Get_Next_Char(face, code, &glyph)) {
    if (code < kFontCoverageSize) slot.coverage.set(static_cast<uint32_t>(code), true);
  }
  slot.variant_rank = variant_rank_of(slot);
  FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM);
  // HarfBuzz reads glyph data through FreeType.
  slot.hb_font = hb_ft_font_create_referenced(face);
  return true;
}

void load_fonts_from_directory(const std::string& directory, FT_Library library,
                               FontSlotBuckets& buckets) {
  namespace fs = std::filesystem;
  // The system calls would stop at a NUL and read another folder than the one named.
  if (directory.find('\0') != std::string::npos) return;
  const fs::path root(directory);
  if (!fs::is_directory(root)) return;  // throws only for errors other than "not found"
  std::vector<fs::directory_entry> entries{fs::directory_iterator(root), fs::directory_iterator()};
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  FontSlotBuckets loaded;
  for (const fs::directory_entry& entry : entries) {
    // An entry whose status cannot be read (a link that leads to itself) is no usable font.
    std::error_code unreadable;
    if (!entry.is_regular_file(unreadable) || unreadable) continue;
    if (!has_font_extension(entry.path())) continue;
    std::vector<uint8_t> bytes;
    if (!read_whole_file(entry.path(), bytes)) continue;
    FontSlot slot;
    if (!open_font_slot(slot, std::move(bytes), library, entry.path().filename().string())) {
      continue;
    }
    if (!face_has_outlines(slot.face)) continue;
    loaded[slot.bold ? 1 : 0][slot.italic ? 1 : 0].push_back(std::move(slot));
  }
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 2; ++i) {
      std::stable_sort(loaded[b][i].begin(), loaded[b][i].end(),
                       [](const FontSlot& x, const FontSlot& y) {
                         return x.variant_rank < y.variant_rank;
                       });
      for (FontSlot& slot : loaded[b][i]) buckets[b][i].push_back(std::move(slot));
    }
  }
}

void reset_slot_usage(FontSlot& slot) {
  slot.used_code_points.clear();
  slot.glyph_unicodes.clear();
  if (slot.embedded_hb_font) hb_font_destroy(slot.embedded_hb_font);
  if (slot.embedded_face) FT_Done_Face(slot.embedded_face);
  slot.embedded_hb_font = nullptr;
  slot.embedded_face = nullptr;
  slot.embedded_data.clear();
  slot.embedded_glyph_ink.clear();
  slot.used = false;
}

void reset_font_set_usage() {
  for (auto& row : font_slot_buckets) {
    for (auto& bucket : row) {
      for (FontSlot& slot : bucket) reset_slot_usage(slot);
    }
  }
}

namespace {

bool font_set_empty(const FontSlotBuckets& buckets) {
  for (const auto& row : buckets) {
    for (const auto& bucket : row) {
      if (!bucket.empty()) return false;
    }
  }
  return true;
}

// Only the fonts shipped beside the module: a folder found from the working directory or the
// source tree would make the result depend on where the module was built or called from.
std::vector<std::string> builtin_font_folders() {
  const std::string shipped = shipped_insertion_font_directory();
  if (shipped.empty()) return {};
  return {shipped};
}

}  // namespace

bool load_font_set(const std::string& fonts_dir, FT_Library library) {
  if (cached_fonts_dir && *cached_fonts_dir == fonts_dir) {
    reset_font_set_usage();
    return true;
  }
  // The new set is read aside and takes the old one's place only once it is complete: a scan
  // that fails or finds nothing leaves the set and its folder as they were.
  FontSlotBuckets loaded;
  if (!fonts_dir.empty()) load_fonts_from_directory(fonts_dir, library, loaded);
  for (const std::string& folder : builtin_font_folders()) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) continue;
    FontSlotBuckets builtin;
    load_fonts_from_directory(folder, library, builtin);
    if (font_set_empty(builtin)) continue;
    for (int b = 0; b < 2; ++b) {
      for (int i = 0; i < 2; ++i) {
        for (FontSlot& slot : builtin[b][i]) {
          slot.builtin = true;
          loaded[b][i].push_back(std::move(slot));
        }
      }
    }
    break;
  }
  if (font_set_empty(loaded)) {
    std::cerr << "No fonts found in user dir '" << fonts_dir
              << "' and no built-in fonts available." << std::endl;
    return false;
  }
  FontCoverageBuckets coverage;
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 2; ++i) {
      for (const FontSlot& slot : loaded[b][i]) coverage[b][i].push_back(slot.coverage);
    }
  }
  font_slot_buckets = std::move(loaded);
  font_coverage_buckets = std::move(coverage);
  cached_fonts_dir = fonts_dir;
  return true;
}

}  // namespace PelExtract
