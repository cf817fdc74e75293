/*
 * Finds the fonts a page's resources name and reads per-font facts from their dictionaries:
 * codespace ranges, the byte width of codes and font matrices. A page's font map comes from the
 * first /Resources met climbing from the page through /Parent. It holds the /Font entries and,
 * under keys beginning with a NUL byte, the fonts named by /ExtGState /Font arrays. Each thread
 * remembers its last walk. Each collector hands that map, the document's font caches and a builder
 * for one font to collect_cached_fonts.
 */
#include "pdf_fonts/page_font_collection.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/filters/filter_chain.h"
#include "pdf/indirect_lookups.h"
#include "pdf/shared_record.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/cid_cmaps.h"
#include "pdf_fonts/codespace_ranges.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/font_object_source.h"

namespace PelExtract {

namespace {

bool is_type0(std::string_view font_dict_text) { return name_value_of_key(font_dict_text, "/Subtype") == "Type0"; }

}  // namespace

// Ranges come from the first source that yields any: the /Encoding CMap stream, then the CMap
// named by /Encoding, where Identity-H and Identity-V mean two bytes over 0000 to FFFF, then the
// /ToUnicode stream's codespace. The result is empty when none gives ranges.
PelCodeSpaceRanges read_font_codespace_ranges(PelPdfDocument& document, std::string_view font) {
  PelCodeSpaceRanges ranges;
  if (const std::int32_t ref = reference_of_key(font, "/Encoding"); ref > 0) {
    if (const std::vector<std::uint8_t> bytes = font_stream_bytes(document, ref); !bytes.empty()) {
      ranges = parse_codespace_ranges(bytes);
    }
  }
  if (ranges.empty()) {
    const std::string encoding = name_value_of_key(font, "/Encoding");
    if (encoding == "Identity-H" || encoding == "Identity-V") {
      ranges.push_back({2, 0x0000, 0xFFFF});
    } else {
      ranges = predefined_codespace_ranges(encoding);
    }
  }
  if (ranges.empty()) {
    if (const std::int32_t ref = reference_of_key(font, "/ToUnicode"); ref > 0) {
      if (const std::vector<std::uint8_t> bytes = font_stream_bytes(document, ref); !bytes.empty()) {
        ranges = parse_codespace_ranges(bytes);
      }
    }
  }
  return ranges;
}

bool read_font_matrix(PelPdfDocument& document, std::string_view font, PelFontMatrix& matrix) {
  std::string array;
  // A /FontMatrix on the font itself is used first; otherwise only a Type0 font looks further, at
  // its first descendant.
  if (number_array_value_of_key(document, font, "/FontMatrix", array) && parse_matrix_array(array, matrix)) return true;
  if (!is_type0(font)) return false;
  const std::vector<std::int32_t> descendants = references_of_key(document, font, "/DescendantFonts");
  // A missing or non-positive first descendant reference leaves the matrix unread.
  if (descendants.empty() || descendants.front() <= 0) return false;
  const std::string descendant = document.load_object_view(descendants.front())->dict_text;
  array.clear();
  return number_array_value_of_key(document, descendant, "/FontMatrix", array) && parse_matrix_array(array, matrix);
}

std::map<std::string, std::int32_t> font_resource_entries(PelPdfDocument& document, std::string_view fonts) {
  // Only the font dictionary's own entries name fonts: a reference inside a font dictionary written
  // inline (its /FontDescriptor, say) is no font.
  // Names are compared by their decoded bytes, as the content's Tf operands are.
  std::map<std::string, std::int32_t> pairs;
  // Each value that parses as a reference gives its object number. An inline dictionary gets a
  // number from inline_font_number. Any other value names no font and is skipped.
  for (const auto& [name, value] : parse_dict_entries(fonts)) {
    std::int32_t number = 0;
    if (parse_reference_text(value, &number)) {
      pairs[name] = number;
    } else if (value.starts_with("<<")) {
      pairs[name] = inline_font_number(document, value);
    }
  }
  return pairs;
}

std::string extgstate_font_key(std::string_view extgstate_name) {
  // The key is the state's name behind a NUL byte: /GS1 gives "\0GS1". In the map that
  // resource_font_entries builds, a state's font then sits beside a /Font resource of the same
  // name rather than over it.
  std::string key(1, '\0');
  key.append(extgstate_name);
  return key;
}

PelExtGStateFonts extgstate_fonts(PelPdfDocument& document, std::string_view resources,
                                  std::map<std::string, std::int32_t>* fonts) {
  PelExtGStateFonts result;
  const PelFontObjectSource source = document_font_object_source(document);
  const std::string states = referenced_or_inline_dict(resources, "/ExtGState", source);
  if (states.empty()) return result;
  for (const auto& [name, value] : parse_dict_entries(states)) {
    std::string state = value;
    // A referenced state is loaded, and an inline one is used as written. Anything else fails the
    // "<<" test below.
    if (std::int32_t number = 0; parse_reference_text(value, &number)) state = document.load_object_view(number)->dict_text;
    if (!state.starts_with("<<")) continue;
    std::string array;
    if (!array_value_of_key(document, state, "/Font", array)) continue;
    const std::vector<std::string> elements = split_array_elements(array);
    std::int32_t font = 0;
    float size = 0.0f;
    // Only a two-element array holding a font reference and a number counts, such as [12 0 R 9].
    // Any other form is skipped.
    if (elements.size() != 2 || !parse_reference_text(elements[0], &font) || !parse_number_text(elements[1], &size)) {
      continue;
    }
    const std::string key = extgstate_font_key(name);
    // The state name maps to its font key and size. The key maps to the font's object number only
    // when a map is passed in.
    result[name] = {key, size};
    if (fonts != nullptr) (*fonts)[key] = font;
  }
  return result;
}

std::map<std::string, std::int32_t> resource_font_entries(PelPdfDocument& document, std::string_view resources) {
  std::map<std::string, std::int32_t> fonts =
      font_resource_entries(document, referenced_or_inline_dict(resources, "/Font", document_font_object_source(document)));
  // The returned state fonts are dropped: the call is made to add the state fonts' keys to fonts.
  extgstate_fonts(document, resources, &fonts);
  return fonts;
}

std::vector<std::uint8_t> font_stream_bytes(PelPdfDocument& document, std::int32_t number) {
  const std::shared_ptr<const PelPdfObject> object = document.load_object_view(number);
  // An object without stream bytes gives an empty result. When decoding yields nothing, the raw
  // stream bytes are returned undecoded.
  if (object->stream.empty()) return {};
  std::vector<std::uint8_t> decoded = decode_stream(object->stream, object->dict_text, &document);
  return decoded.empty() ? object->stream : decoded;
}

namespace {

std::map<std::string, std::int32_t> walk_font_resources_of_page(PelPdfDocument& document, std::int32_t page_index) {
  std::int32_t current = document.page_objects[static_cast<std::size_t>(page_index)];
  const PelFontObjectSource source = document_font_object_source(document);
  std::string resources;
  std::unordered_set<std::int32_t> visited;
  // The climb stops at the first /Resources found, at a missing /Parent (number below 1), or at an
  // object seen before, so a cyclic /Parent chain ends.
  while (current >= 1 && resources.empty()) {
    if (!visited.insert(current).second) break;
    const std::shared_ptr<const PelPdfObject> object = document.load_object_view(current);
    resources = referenced_or_inline_dict(object->dict_text, "/Resources", source);
    if (resources.empty()) current = reference_of_key(object->dict_text, "/Parent");
  }
  if (resources.empty()) return {};
  return resource_font_entries(document, resources);
}

}  // namespace

std::map<std::string, std::int32_t> walk_page_font_resources(PelPdfDocument& document, std::int32_t page_index) {
  // An index outside the page list gives an empty map before the thread's last walk is read or
  // changed.
  if (page_index < 0 || static_cast<std::size_t>(page_index) >= document.page_objects.size()) return {};
  // The collectors of a page run one after another on one thread and each needs the page's
  // fonts: the thread keeps its last walk. The weak reference to the document's caches tells
  // whether that walk was of this document, and never keeps a closed document's caches alive.
  struct LastWalk {
    std::weak_ptr<PelFontCaches> caches;
    std::int32_t page_index = -1;
    std::map<std::string, std::int32_t> fonts;
  };
  thread_local LastWalk last;
  // The caches are looked up before document.font_caches is read for the comparison below.
  font_caches_of(document);
  const std::shared_ptr<PelFontCaches> caches = document.font_caches;
  // A repeat of the same page of the same caches returns a copy of the stored map. Another page,
  // or caches that have since been freed so lock gives null, leads to a fresh walk.
  if (last.page_index == page_index && last.caches.lock() == caches) return last.fonts;
  last.fonts = walk_font_resources_of_page(document, page_index);
  last.caches = caches;
  last.page_index = page_index;
  return last.fonts;
}

std::map<std::string, std::int32_t> collect_page_font_object_numbers(PelPdfDocument& document,
                                                                     std::int32_t page_index) {
  return walk_page_font_resources(document, page_index);
}

FontCodespaceRanges collect_page_font_codespace_ranges(PelPdfDocument& document, std::int32_t page_index) {
  return collect_font_codespace_ranges(document, walk_page_font_resources(document, page_index));
}

FontCodespaceRanges collect_font_codespace_ranges(PelPdfDocument& document, const PelFontNumbers& fonts) {
  PelFontCaches& caches = font_caches_of(document);
  return collect_cached_fonts(fonts, caches.mutex, caches.builds, caches.codespace_cache,
      [&](const std::string&, std::int32_t number) -> std::optional<std::shared_ptr<const PelCodeSpaceRanges>> {
        const std::string font = load_font_object(document, number).dict_text;
        // A font that is not Type0 gets no ranges from this builder (nullopt); only Type0
        // dictionaries are parsed for codespaces.
        if (!is_type0(font)) return std::nullopt;
        return make_shared_record<const PelCodeSpaceRanges>(read_font_codespace_ranges(document, font));
      });
}

FontCodeBytes collect_page_font_code_bytes(PelPdfDocument& document, std::int32_t page_index) {
  if (page_index < 0 || static_cast<std::size_t>(page_index) >= document.page_objects.size()) return {};
  return collect_font_code_bytes(document, walk_page_font_resources(document, page_index));
}

FontCodeBytes collect_font_code_bytes(PelPdfDocument& document, const PelFontNumbers& fonts) {
  // The byte width of a CMap-reading font depends on its ranges, so they are collected for the
  // same fonts first.
  const FontCodespaceRanges page_ranges = collect_font_codespace_ranges(document, fonts);
  PelFontCaches& caches = font_caches_of(document);
  return collect_cached_fonts(fonts, caches.mutex, caches.builds, caches.code_bytes_cache,
                              [&](const std::string& name, std::int32_t number) -> std::optional<std::int32_t> {
                                // A font that does not read CMap codes takes one byte per code.
                                // Any other takes at least two, raised to its widest range: ranges
                                // of 1 and 4 bytes give 4, and 1-byte ranges alone still give 2.
                                if (!reads_cmap_codes(load_font_object(document, number).dict_text)) return 1;
                                std::int32_t bytes = 2;
                                const auto ranges = page_ranges.find(name);
                                // A font may be missing from the ranges, or may hold a null
                                // pointer, and then keeps 2.
                                if (ranges != page_ranges.end() && ranges->second) {
                                  for (const PelCodeSpaceRange& range : *ranges->second) {
                                    bytes = std::max(bytes, range.bytes);
                                  }
                                }
                                return bytes;
                              });
}

FontMatrices collect_page_font_matrices(PelPdfDocument& document, std::int32_t page_index) {
  return collect_font_matrices(document, walk_page_font_resources(document, page_index));
}

FontMatrices collect_font_matrices(PelPdfDocument& document, const PelFontNumbers& fonts) {
  PelFontCaches& caches = font_caches_of(document);
  return collect_cached_fonts(fonts, caches.mutex, caches.builds, caches.font_matrix_cache,
                              [&](const std::string&, std::int32_t number) -> std::optional<PelFontMatrix> {
                                // The matrix starts as the identity and read_font_matrix's result
                                // is not checked. A font where no /FontMatrix is found therefore
                                // yields the identity rather than being left out.
                                PelFontMatrix matrix = kIdentityFontMatrix;
                                read_font_matrix(document, load_font_object(document, number).dict_text, matrix);
                                return matrix;
                              });
}

}  // namespace PelExtract
