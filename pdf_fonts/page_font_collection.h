// The page font-resource walk (page -> nearest /Resources on the /Parent chain -> /Font ->
// resource name -> font object number) and the collectors of bytes per code, code-space ranges
// and font matrices built on it. Each collector caches every font's value in the document under the
// font number, taking the caches' mutex only to read and write that cache.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/brief_mutex.h"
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

// The fonts some thread is building, by the cache they go to and their number: a thread that needs
// one of them waits for it instead of building it again. One per document, beside its caches.
struct PelFontBuilds {
  std::mutex mutex;
  std::condition_variable built;
  std::map<std::pair<const void*, std::int32_t>, std::thread::id> building;
  // The fonts whose build gave no value (a simple font has no code-space ranges), by cache and
  // number, so that they too are built once: built again on every page, they made the workers
  // wait for each other's builds of the same font. Guarded by the caches' mutex, not `mutex`.
  std::set<std::pair<const void*, std::int32_t>> valueless;
};

// The per-font cache pattern of the page collectors: each font is taken from `cache` when it holds
// the font's number; otherwise `build(name, number)` makes the value, which is stored, empty or
// not, so that the font is not analysed again. A build that gives no value leaves the name out,
// and the font is marked so, not analysed again either. `mutex` (the font caches' own) is held for the lookups and inserts
// only: builds run without it, so pages on other threads are not held up. A font is built by one
// thread at a time: the others build the fonts nobody builds yet, then wait for the rest (on a
// short document the first pages of every worker need the same fonts at once).
template <typename Value, typename Build>
std::unordered_map<std::string, Value> collect_cached_fonts(const std::map<std::string, std::int32_t>& fonts,
                                                            PelBriefMutex& mutex,
                                                            PelFontBuilds& builds,
                                                            std::unordered_map<std::int32_t, Value>& cache,
                                                            Build&& build) {
  // One lock for the lookups of all the fonts; after the first pages they are all cached.
  std::vector<std::optional<Value>> values(fonts.size());
  const auto valueless_key = [&](std::int32_t number) {
    return std::make_pair(static_cast<const void*>(&cache), number);
  };
  bool all_found = true;
  {
    std::lock_guard lock(mutex);
    std::size_t i = 0;
    for (const auto& [name, number] : fonts) {
      if (const auto hit = cache.find(number); hit != cache.end()) {
        values[i] = hit->second;
      } else if (builds.valueless.count(valueless_key(number)) == 0) {
        all_found = false;
      }
      ++i;
    }
  }
  if (!all_found) {
    const std::thread::id self = std::this_thread::get_id();
    // Whether the font is built already: its value is then in `value`, unless it has none.
    auto cached = [&](std::int32_t number, std::optional<Value>& value) {
      std::lock_guard lock(mutex);
      if (const auto hit = cache.find(number); hit != cache.end()) value = hit->second;
      return value.has_value() || builds.valueless.count(valueless_key(number)) > 0;
    };
    // Builds the font unless another thread builds it; false when it must be waited for.
    auto build_unless_building = [&](const std::string& name, std::int32_t number, std::size_t i) {
      const auto key = std::make_pair(static_cast<const void*>(&cache), number);
      bool own_claim = false;
      {
        std::lock_guard<std::mutex> lock(builds.mutex);
        const auto [claim, fresh] = builds.building.try_emplace(key, self);
        if (!fresh && claim->second != self) return false;
        own_claim = fresh;
      }
      // A build that needs its own font again (a font that names itself) builds it once more.
      if (!own_claim) {
        if (std::optional<Value> again = build(name, number)) values[i] = std::move(again);
        return true;
      }
      // The claim is given up however the build ends, so that no waiter is left waiting.
      struct Release {
        PelFontBuilds& builds;
        std::pair<const void*, std::int32_t> key;
        ~Release() {
          {
            std::lock_guard<std::mutex> lock(builds.mutex);
            builds.building.erase(key);
          }
          builds.built.notify_all();
        }
      } release{builds, key};
      if (!cached(number, values[i])) {
        std::optional<Value> made = build(name, number);
        std::lock_guard lock(mutex);
        if (made) {
          values[i] = cache.emplace(number, std::move(*made)).first->second;
        } else {
          builds.valueless.insert(valueless_key(number));
        }
      }
      return true;
    };
    std::vector<std::size_t> waiting;
    std::size_t i = 0;
    for (const auto& [name, number] : fonts) {
      if (!values[i] && !cached(number, values[i]) && !build_unless_building(name, number, i)) {
        waiting.push_back(i);
      }
      ++i;
    }
    for (const std::size_t k : waiting) {
      const auto& [name, number] = *std::next(fonts.begin(), static_cast<std::ptrdiff_t>(k));
      const auto key = std::make_pair(static_cast<const void*>(&cache), number);
      while (!values[k] && !cached(number, values[k])) {
        {
          std::unique_lock<std::mutex> lock(builds.mutex);
          builds.built.wait(lock, [&] { return builds.building.count(key) == 0; });
        }
        // A build that failed stored nothing: the font is built here, as it would have been.
        if (!cached(number, values[k]) && build_unless_building(name, number, k)) break;
      }
    }
  }
  std::unordered_map<std::string, Value> result;
  std::size_t i = 0;
  for (const auto& [name, number] : fonts) {
    std::optional<Value>& value = values[i++];
    if (value) result[name] = std::move(*value);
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
