// The page font-resource walk (page -> nearest /Resources on the /Parent chain -> /Font ->
// resource name -> font object number) and the collectors of bytes per code, code-space ranges
// and font matrices built on it. Each collector caches every font's value in the document under the
// font number, taking the document's object_mutex only to read and write that cache.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

struct PelPdfDocument;

// Resource name (without "/") -> font number, in ascending name order; a font dictionary written
// inline in the /Font dictionary has a number of its own below -1. The fonts the page's ExtGState
// entries set are there too, under their extgstate_font_key.
std::map<std::string, std::int32_t> walk_page_font_resources(PelPdfDocument& document, std::int32_t page_index);

std::map<std::string, std::int32_t> collect_page_font_object_numbers(PelPdfDocument& document,
                                                                     std::int32_t page_index);
FontCodeBytes collect_page_font_code_bytes(PelPdfDocument& document, std::int32_t page_index);
FontCodespaceRanges collect_page_font_codespace_ranges(PelPdfDocument& document, std::int32_t page_index);
FontMatrices collect_page_font_matrices(PelPdfDocument& document, std::int32_t page_index);

// Resource name -> font number, as the page walk and font_resource_entries give them.
using PelFontNumbers = std::map<std::string, std::int32_t>;

// The same collectors for the fonts of any resources (a form's): pages and forms share the
// document's caches, so a font's values do not depend on which met it first.
FontCodeBytes collect_font_code_bytes(PelPdfDocument& document, const PelFontNumbers& fonts);
FontCodespaceRanges collect_font_codespace_ranges(PelPdfDocument& document, const PelFontNumbers& fonts);
FontMatrices collect_font_matrices(PelPdfDocument& document, const PelFontNumbers& fonts);

// Resource name -> font number of the entries of a /Font dictionary, in ascending name order: the
// object number of a referenced font, the inline-font number (font_caches.h) of a font dictionary
// written there. References inside an inline font are no fonts of their own.
std::map<std::string, std::int32_t> font_resource_entries(PelPdfDocument& document, std::string_view font_dict_text);

// The key under which the font that an ExtGState's /Font entry names is kept in the font maps:
// the ExtGState's name behind a NUL byte, which no name read from a file holds.
std::string extgstate_font_key(std::string_view extgstate_name);

// The ExtGState entries of a resources dictionary that set a font (/Font [font size]). With
// `fonts`, their fonts are added to it under their keys.
PelExtGStateFonts extgstate_fonts(PelPdfDocument& document, std::string_view resources_text,
                                  std::map<std::string, std::int32_t>* fonts = nullptr);

// The fonts of a resources dictionary: its /Font entries and the fonts its ExtGState entries set.
std::map<std::string, std::int32_t> resource_font_entries(PelPdfDocument& document, std::string_view resources_text);

// The per-font cache pattern of the page collectors: each font is taken from `cache` when it holds
// the font's number; otherwise `build(name, number)` makes the value, which is stored, empty or
// not, so that the font is not analysed again. A build that gives no value stores nothing and
// leaves the name out. `mutex` (the document's object_mutex) is held for the lookups and inserts
// only: builds run without it, so pages on other threads are not held up, and when two threads
// build the same font the first stored value wins and the other copy is dropped (builds read only
// the document, so both copies are equal).
template <typename Value, typename Build>
std::unordered_map<std::string, Value> collect_cached_fonts(const std::map<std::string, std::int32_t>& fonts,
                                                            std::recursive_mutex& mutex,
                                                            std::unordered_map<std::int32_t, Value>& cache,
                                                            Build&& build) {
  // One lock for the lookups of all the fonts; after the first pages they are all cached.
  std::vector<std::optional<Value>> values(fonts.size());
  bool all_found = true;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::size_t i = 0;
    for (const auto& [name, number] : fonts) {
      if (const auto hit = cache.find(number); hit != cache.end()) {
        values[i] = hit->second;
      } else {
        all_found = false;
      }
      ++i;
    }
  }
  std::unordered_map<std::string, Value> result;
  std::size_t i = 0;
  for (const auto& [name, number] : fonts) {
    std::optional<Value>& value = values[i++];
    if (!value && !all_found) {
      // Another name of these resources, or another thread, may have stored the font meanwhile.
      std::lock_guard<std::recursive_mutex> lock(mutex);
      if (const auto hit = cache.find(number); hit != cache.end()) value = hit->second;
    }
    if (!value) {
      std::optional<Value> built = build(name, number);
      if (!built) continue;
      std::lock_guard<std::recursive_mutex> lock(mutex);
      value = cache.emplace(number, std::move(*built)).first->second;
    }
    result[name] = std::move(*value);
  }
  return result;
}

// Code-space ranges of a composite font: its embedded CMap, the 2-byte range of Identity-H and
// Identity-V, else the ranges its ToUnicode CMap declares.
PelCodeSpaceRanges read_font_codespace_ranges(PelPdfDocument& document, std::string_view font_dict_text);
// The font's /FontMatrix, else for a Type0 font its first descendant's; true when six numbers were
// read. `matrix` keeps its value otherwise.
bool read_font_matrix(PelPdfDocument& document, std::string_view font_dict_text, PelFontMatrix& matrix);

// A font stream's bytes decoded by its own filters, the raw bytes when decoding yields nothing;
// empty when the object has no stream.
std::vector<std::uint8_t> font_stream_bytes(PelPdfDocument& document, std::int32_t number);

}  // namespace PelExtract
