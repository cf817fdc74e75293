// The per-document caches of the font collectors, keyed by font object number, so that a font
// shared by many pages and forms is analysed once per document.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/brief_mutex.h"
#include "pdf_fonts/dense_code_tables.h"
#include "pdf_fonts/font_maps.h"
#include "pdf_fonts/glyph_ink.h"
#include "pdf_fonts/page_font_collection.h"

namespace PelExtract {

struct PelPdfDocument;
struct PelPdfObject;

// Entries are added, never replaced by the page collectors, and live as long as the document.
// Every read and write of the maps up to `builds` happens under `mutex`, the fonts' own rather
// than the document's: the workers of a whole-document read look fonts up all the time, and
// sharing one mutex with the form and image caches made them queue for each other. It is a brief
// mutex: a reader-writer lock kept an insert waiting for milliseconds behind the stream of
// lookups. The shared values handed out are never modified afterwards, so callers read them
// without a lock.
struct PelFontCaches {
  mutable PelBriefMutex mutex;
  std::unordered_map<std::int32_t, std::shared_ptr<const CodeToUnicodeMap>> tounicode_cache;
  std::unordered_map<std::int32_t, std::shared_ptr<const CodeWidthMap>> width_cache;
  std::unordered_map<std::int32_t, std::int32_t> code_bytes_cache;
  std::unordered_map<std::int32_t, std::shared_ptr<const PelCodeSpaceRanges>> codespace_cache;
  std::unordered_map<std::int32_t, PelFontMatrix> font_matrix_cache;
  std::unordered_map<std::int32_t, PelFontVerticalMetrics> vertical_metrics_cache;
  std::unordered_map<std::int32_t, std::shared_ptr<const W2MetricsMap>> w2_cache;
  // Dense tables by the (width map, Unicode map) pair they were made from; null for a pair that
  // suits no table.
  std::map<std::pair<const void*, const void*>, std::shared_ptr<const PelDenseCodes>> dense_codes_cache;
  // The fonts being built for the caches above, each by one thread.
  PelFontBuilds builds;
  // Glyph ink by font number (high 32 bits) and code, read when redaction needs it; guarded by
  // its own lock, which the worker threads of a redaction mostly share for reading.
  std::unordered_map<std::uint64_t, PelGlyphInk> ink_cache;
  // The box holding the ink of every glyph of a simple or Type3 font, by font number.
  std::unordered_map<std::int32_t, PelGlyphInk> ink_reach;
  // The ink of every glyph of an embedded program, by glyph index, as its reach was read from it.
  std::unordered_map<std::int32_t, std::vector<PelGlyphInk>> glyph_inks;
  // Fonts whose codes read at once are in ink_cache: a reader opening one again reads only the
  // codes still missing.
  std::unordered_set<std::int32_t> ink_codes_read;
  std::shared_mutex ink_mutex;
  std::unordered_map<std::int32_t, std::shared_ptr<std::mutex>> ink_font_locks;

  // Font dictionaries written inline in a /Font dictionary have no object number; each distinct
  // text gets a number below -1 (kFirstInlineFontNumber downwards) that keys the caches above.
  std::vector<std::string> inline_fonts;
  std::unordered_map<std::string, std::int32_t> inline_font_numbers;
};

inline constexpr std::int32_t kFirstInlineFontNumber = -2;

// The document's caches, made on first use (without a lock of the caller's); the reference stays
// valid for the document's life, and its maps are read and written under their `mutex`.
PelFontCaches& font_caches_of(PelPdfDocument& document);

// The number that stands for an inline font dictionary, the same for the same text throughout the
// document. Takes the caches' mutex itself.
std::int32_t inline_font_number(PelPdfDocument& document, std::string_view font_dict_text);

// The font object of a font number: an indirect object, or the dictionary of an inline font.
PelPdfObject load_font_object(PelPdfDocument& document, std::int32_t number);

}  // namespace PelExtract
