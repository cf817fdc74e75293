#include "pdf_fonts/page_font_widths.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/indirect_lookups.h"
#include "pdf/shared_record.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/cid_widths.h"
#include "pdf_fonts/encodings.h"
#include "pdf_fonts/font_caches.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/font_numbers.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/font_unicode_map.h"
#include "pdf_fonts/freetype_measure.h"
#include "pdf_fonts/page_font_collection.h"
#include "pdf_fonts/page_unicode_maps.h"
#include "pdf_fonts/widths_array.h"

namespace PelExtract {
namespace {

constexpr int32_t kLastSimpleCode = 255;

// The number after the key truncated to an integer (clamped, so huge values stay defined); -1
// when the key is absent or no number follows.
int32_t code_of_key(PelPdfDocument& document, std::string_view dict_text, std::string_view key) {
  return clamp_font_integer(number_of_key(document, dict_text, key, -1.0), -1);
}

struct BuiltWidths {
  std::shared_ptr<const CodeWidthMap> widths;
  std::shared_ptr<const W2MetricsMap> w2;  // null unless /W2 gave entries
};

// The codes a simple font's /Widths array gives a number for, first and last; none when it gives
// none.
struct PelListedCodes {
  int32_t first = 0;
  int32_t last = -1;
};

PelListedCodes read_simple_widths(PelPdfDocument& document, std::string_view dict, bool type3,
                                  float scale, CodeWidthMap& widths) {
  int32_t first = code_of_key(document, dict, "/FirstChar");
  int32_t last = code_of_key(document, dict, "/LastChar");
  if (type3 && (first < 0 || last > kLastSimpleCode || last < first)) first = last = 0;
  if (first < 0 || last < first) return {};
  std::string array_text;
  if (!number_array_value_of_key(document, dict, "/Widths", array_text)) return {};
  PelListedCodes listed;
  for (const auto& [code, number] : read_widths_array(array_text, first, last)) {
    if (listed.last < listed.first) listed.first = code;
    listed.last = code;
    // A width of 0 is drawn 0 wide (the glyph overprints the next one); a negative one is left to
    // the program's width.
    if (type3) {
      widths[code] = scale_type3_width(clamp_font_float(number, 0.0f), scale);
    } else if (number >= 0) {
      widths[code] = clamp_font_float(number / 1000.0, 0.0f);
    }
  }
  return listed;
}

// A code the /Widths array leaves out (outside FirstChar..LastChar, past the end of a short array)
// is drawn /MissingWidth wide, 0 when the descriptor gives none: the program's width is not used.
void keep_listed_codes(const PelListedCodes& listed, float missing_width, CodeWidthMap& widths) {
  std::erase_if(widths, [&](const auto& entry) {
    return entry.first >= 0 && (entry.first < listed.first || entry.first > listed.last);
  });
  widths[kDefaultWidthKey] = missing_width > 0 ? missing_width : 0.0f;
}

void add_estimates(PelPdfDocument& document, std::string_view dict, const std::string& base_name,
                   CodeWidthMap& widths) {
  const int32_t first = code_of_key(document, dict, "/FirstChar");
  const int32_t last = code_of_key(document, dict, "/LastChar");
  const int32_t start = first < 1 ? 0 : first;
  const int32_t end = (last < start || last > kLastSimpleCode) ? kLastSimpleCode : last;
  for (int32_t code = start; code <= end; ++code) {
    if (!widths.count(code)) widths[code] = base14_default_width(base_name, static_cast<uint32_t>(code));
  }
}

// /W, /W2 and the font program know CIDs while text is shown by code: the same map keyed by every
// code that the CMap leads to a CID listed in `by_cid`. Negative keys stay as they are.
template <typename Map>
Map rekey_by_code(const Map& by_cid, const CodeToUnicodeMap& code_cids) {
  Map by_code;
  for (const auto& [key, value] : by_cid) {
    if (key < 0) by_code.emplace(key, value);
  }
  for (const auto& [code, cid] : code_cids) {
    if (cid.empty()) continue;
    if (const auto hit = by_cid.find(cid.front()); hit != by_cid.end()) by_code.emplace(code, hit->second);
  }
  return by_code;
}

// The font's code -> Unicode map keyed by CID instead, so that the program is measured by CID.
CodeToUnicodeMap unicode_by_cid(const CodeToUnicodeMap& by_code, const CodeToUnicodeMap& code_cids) {
  CodeToUnicodeMap by_cid;
  for (const auto& [code, cid] : code_cids) {
    if (cid.empty()) continue;
    if (const auto hit = by_code.find(code); hit != by_code.end()) by_cid.emplace(cid.front(), hit->second);
  }
  return by_cid;
}

BuiltWidths build_font_widths(PelPdfDocument& document, int32_t font_number,
                              const CodeToUnicodeMap* unicode) {
  const PelPdfObject font = load_font_object(document, font_number);
  const std::string_view dict = font.dict_text;
  const std::string subtype = name_value_of_key(dict, "/Subtype");
  const bool type3 = is_type3_subtype(subtype);
  const float scale = type3 ? read_font_matrix_scale(document, font) : 1.0f;
  const std::string base_name = normalize_base_font_name(name_value_of_key(dict, "/BaseFont"));
  const float missing_width = read_missing_width(document, font);

  auto widths = make_shared_record<CodeWidthMap>();
  BuiltWidths built;
  if (!reads_cmap_codes(dict)) {
    const PelListedCodes listed = read_simple_widths(document, dict, type3, scale, *widths);
    if (type3) {
      widths->try_emplace(kDefaultWidthKey, 0.0f);
      built.widths = std::move(widths);
      return built;
    }
    if (!widths->count(kDefaultWidthKey) && missing_width > 0) (*widths)[kDefaultWidthKey] = missing_width;
    // Widths of codes outside the listed ones are dropped below: none is measured.
    PelMeasuredCodes measured;
    if (listed.last >= listed.first) measured = {listed.first, listed.last};
    measure_font_widths(document, font, unicode, *widths, measured);
    // A standard font without /Widths is drawn with the standard metrics, which its shipped
    // substitute carries per style; estimates would drift along every line.
    if (key_value_position(dict, "/Widths") == std::string_view::npos) {
      measure_standard_font_widths(document, font, unicode, *widths);
    }
    const std::string lower = to_lower_ascii(base_name);
    if (!base_name.empty() && (lower.find("italic") != std::string::npos ||
                               lower.find("oblique") != std::string::npos)) {
      (*widths)[kItalicWidthKey] = 1.0f;
    }
    add_estimates(document, dict, base_name, *widths);
    if (listed.last >= listed.first) {
      keep_listed_codes(listed, missing_width, *widths);
      built.widths = std::move(widths);
      return built;
    }
  } else {
    // None for Identity-H and -V: there the codes are the CIDs and the maps are used as built.
    const std::shared_ptr<const CodeToUnicodeMap> code_cids = font_code_cids(dict, document_font_object_source(document));
    const std::vector<int32_t> descendants = references_of_key(document, dict, "/DescendantFonts");
    if (!descendants.empty()) {
      const std::string descendant = document.load_object_view(descendants.front())->dict_text;
      const double default_width = number_of_key(document, descendant, "/DW", 1000.0) / 1000.0;
      (*widths)[kDefaultWidthKey] = clamp_font_float(default_width, 1.0f);
      std::string array_text;
      if (number_array_value_of_key(document, descendant, "/W", array_text)) {
        parse_cid_widths(array_text, *widths);
      }
      array_text.clear();
      if (number_array_value_of_key(document, descendant, "/W2", array_text)) {
        auto w2 = make_shared_record<W2MetricsMap>();
        parse_cid_vertical_metrics(array_text, *w2);
        if (code_cids) *w2 = rekey_by_code(*w2, *code_cids);
        if (!w2->empty()) built.w2 = std::move(w2);
      }
    }
    if (!widths->count(kDefaultWidthKey) && missing_width > 0) (*widths)[kDefaultWidthKey] = missing_width;
    // A descendant gives every CID its width, /DW where /W lists none (1000 when absent): that is
    // what renderers draw, whatever the program's own advances. Only a font without one is
    // measured.
    if (descendants.empty()) {
      if (code_cids) {
        const CodeToUnicodeMap cid_unicode =
            unicode ? unicode_by_cid(*unicode, *code_cids) : CodeToUnicodeMap{};
        measure_font_widths(document, font, unicode ? &cid_unicode : nullptr, *widths);
      } else {
        measure_font_widths(document, font, unicode, *widths);
      }
    }
    if (code_cids) *widths = rekey_by_code(*widths, *code_cids);
    // A declared /DW of 0 stays.
    if (!descendants.empty()) {
      built.widths = std::move(widths);
      return built;
    }
  }
  if (const auto entry = widths->find(kDefaultWidthKey);
      !widths->empty() && entry != widths->end() && !(entry->second > 0)) {
    widths->erase(entry);
  }
  built.widths = std::move(widths);
  return built;
}

}  // namespace

FontWidthMaps collect_page_font_widths(PelPdfDocument& document, int32_t page_index) {
  if (page_index < 0 || static_cast<size_t>(page_index) >= document.page_objects.size()) return {};
  return collect_font_widths(document, walk_page_font_resources(document, page_index));
}

FontWidthMaps collect_font_widths(PelPdfDocument& document, const PelFontNumbers& fonts) {
  const FontUnicodeMaps unicode_maps = collect_font_unicode_maps(document, fonts);
  PelFontCaches& caches = font_caches_of(document);
  return collect_cached_fonts(fonts, caches.mutex, caches.builds, caches.width_cache,
      [&](const std::string& name, int32_t number) -> std::optional<std::shared_ptr<const CodeWidthMap>> {
        const auto unicode = unicode_maps.find(name);
        const CodeToUnicodeMap* unicode_map =
            unicode != unicode_maps.end() && unicode->second ? unicode->second.get() : nullptr;
        BuiltWidths built = build_font_widths(document, number, unicode_map);
        // Stored before the widths, so whoever finds the widths cached finds their /W2 too.
        if (built.w2) {
          std::lock_guard lock(caches.mutex);
          caches.w2_cache.emplace(number, std::move(built.w2));
        }
        return std::move(built.widths);
      });
}

FontW2Maps collect_page_font_w2_metrics(PelPdfDocument& document, int32_t page_index) {
  if (page_index < 0 || static_cast<size_t>(page_index) >= document.page_objects.size()) return {};
  return collect_font_w2_metrics(document, collect_page_font_object_numbers(document, page_index));
}

FontW2Maps collect_font_w2_metrics(PelPdfDocument& document, const PelFontNumbers& fonts) {
  FontW2Maps result;
  collect_font_widths(document, fonts);
  PelFontCaches& caches = font_caches_of(document);
  std::lock_guard lock(caches.mutex);
  for (const auto& [name, number] : fonts) {
    if (const auto hit = caches.w2_cache.find(number); hit != caches.w2_cache.end() && hit->second) {
      result[name] = hit->second;
    }
  }
  return result;
}

}  // namespace PelExtract
