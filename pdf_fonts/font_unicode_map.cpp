#include "pdf_fonts/font_unicode_map.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "pdf/dict_text.h"
#include "pdf/shared_record.h"
#include "pdf/text_primitives.h"
#include "pdf_fonts/builtin_cmaps.h"
#include "pdf_fonts/cid_cmaps.h"
#include "pdf_fonts/encodings.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/font_encoding_name.h"
#include "pdf_fonts/font_object_source.h"
#include "pdf_fonts/font_program_unicode.h"
#include "pdf_fonts/glyph_list.h"
#include "pdf_fonts/symbolic_encodings.h"
#include "pdf_fonts/tounicode_cmap.h"

namespace PelExtract {

namespace {

// Windows-1252 meaning of the bytes 0x80..0x9F; 0 where the code page defines nothing.
constexpr std::uint16_t kCp1252C1ToUnicode[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool is_private_use(std::int32_t value) { return value >= 0xE000 && value <= 0xF8FF; }

bool is_control_code(std::int32_t code) { return code < 0x20 || code == 0x7F; }

// A simple font's encoding: code -> the characters its glyph name stands for (a ligature name
// stands for several).
using SequenceEncoding = std::map<std::int32_t, std::vector<std::int32_t>>;

SequenceEncoding sequences_of(const EncodingMap& encoding) {
  SequenceEncoding sequences;
  for (const auto& [code, value] : encoding) sequences.emplace_hint(sequences.end(), code, std::vector<std::int32_t>{value});
  return sequences;
}

// Producers write C1 controls where they mean Windows-1252 punctuation, and C0 controls for glyphs
// without text; the former are translated, entries holding the latter are dropped.
void repair_tounicode_entries(CodeToUnicodeMap& map) {
  for (auto it = map.begin(); it != map.end();) {
    bool drop = false;
    for (std::int32_t& value : it->second) {
      if (value >= 0x80 && value <= 0x9F && kCp1252C1ToUnicode[value - 0x80] != 0) {
        value = kCp1252C1ToUnicode[value - 0x80];
      }
      if (value >= 0 && value <= 31 && value != 9 && value != 10 && value != 13) {
        drop = true;
        break;
      }
    }
    it = drop ? map.erase(it) : std::next(it);
  }
}

// TeX's math fonts by their PostScript names: Computer Modern's (cmmi, cmsy and the bold cmbsy)
// and Latin Modern's (LMMathItalic, LMMathSymbols), whose "Symbols" does not make them Symbol fonts.
const SymbolicEncodingMap* symbolic_table_for(std::string_view lower_base_name) {
  const auto holds = [&](std::string_view part) {
    return lower_base_name.find(part) != std::string_view::npos;
  };
  if (holds("cmmi") || holds("lmmathitalic")) return &tex_math_italic_map();
  if (holds("cmsy") || holds("cmbsy") || holds("lmmathsymbols")) return &tex_math_symbol_map();
  if (holds("symbol")) return &symbol_font_map();
  if (holds("dingbats")) return &dingbats_font_map();
  return nullptr;
}

// Whether a glyph name says which character it draws: a name of the glyph list or a "uniXXXX" or
// "uXXXX[XX]" name, a suffix after "." aside. Numbered names ("g42", "a7", "42") only give a code.
bool names_a_character(std::string_view name) {
  name = name.substr(0, name.find('.'));
  if (glyph_list_code_point(name) != 0) return true;
  const bool hex = name.size() >= 5 && name.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string_view::npos;
  return name.starts_with("uni") ? name.size() >= 7 : name.starts_with('u') && hex && name.size() <= 7;
}

// Font descriptor flags (/Flags): bit 3 symbolic, bit 6 non-symbolic.
constexpr std::int64_t kSymbolicFlag = 1 << 2;
constexpr std::int64_t kNonsymbolicFlag = 1 << 5;

// A font that declares itself non-symbolic and names a standard encoding is read by that
// encoding, whatever its name says ("Segoe UI Symbol" embedded with /WinAnsiEncoding).
bool encoding_wins_over_name(std::string_view font, const PelFontObjectSource& source,
                             const std::string& encoding_name) {
  if (base_encoding_map(encoding_name).empty()) return false;
  const std::string descriptor = referenced_or_inline_dict(font, "/FontDescriptor", source);
  const double value = number_of_key(descriptor, "/Flags", source, 0.0);
  const auto flags = static_cast<std::int64_t>(std::clamp(value, 0.0, 4294967295.0));
  return (flags & kNonsymbolicFlag) != 0 && (flags & kSymbolicFlag) == 0;
}

// The symbolic tables stand in for the font's own encoding, which for these families names glyphs
// no standard encoding knows. A ToUnicode value, and the character of a glyph the font's
// /Differences names, are the producer's statement of the text (a font named "...MathSymbols..."
// is no Symbol font); they are kept unless they point into the Private Use Area, where producers
// park symbol glyphs.
void apply_symbolic_table(const SymbolicEncodingMap& table, const std::unordered_set<std::int32_t>& stated_codes,
                          CodeToUnicodeMap& map) {
  for (std::int32_t code = 0; code < 256; ++code) {
    const auto symbol = table.find(code);
    if (symbol == table.end()) continue;
    if (stated_codes.count(code) != 0) {
      const std::vector<std::int32_t>& values = map[code];
      bool private_use = !values.empty();
      for (std::int32_t value : values) private_use = private_use && is_private_use(value);
      if (!private_use) continue;
    }
    map[code] = {symbol->second};
  }
}

// The name of the CMap a composite font's /Encoding gives: the name itself, or the /CMapName of
// an embedded CMap stream.
std::string encoding_cmap_name(std::string_view font, const PelFontObjectSource& source) {
  if (const std::int32_t ref = reference_of_key(font, "/Encoding"); ref > 0) {
    return name_value_of_key(source.dict_text(ref), "/CMapName");
  }
  return name_value_of_key(font, "/Encoding");
}

// Under a Unicode CMap the code is the text; the CID only picks the glyph. Codes of an embedded
// CMap are listed; the others (every code of a predefined one) are read the same way when their
// code is looked up and nothing is found.
CodeToUnicodeMap unicode_code_text(PelUnicodeCodeForm form, const std::shared_ptr<const CodeToUnicodeMap>& code_cids) {
  CodeToUnicodeMap map;
  if (!code_cids) return map;
  for (const auto& [code, cid] : *code_cids) {
    const std::uint32_t character = unicode_code_character(form, static_cast<std::uint32_t>(code));
    if (character != 0) map.emplace(code, std::vector<std::int32_t>{static_cast<std::int32_t>(character)});
  }
  return map;
}

}  // namespace

std::string cid_collection_name(std::string_view text) {
  if (text.empty()) return {};
  const std::string registry = trim_whitespace(string_value_of_key(text, "/Registry"));
  const std::string ordering = trim_whitespace(string_value_of_key(text, "/Ordering"));
  if (registry.empty() || ordering.empty()) return {};
  return registry + "-" + ordering;
}

std::shared_ptr<const CodeToUnicodeMap> font_code_cids(std::string_view font, const PelFontObjectSource& source) {
  if (const std::int32_t ref = reference_of_key(font, "/Encoding"); ref > 0) {
    const std::vector<std::uint8_t> bytes = source.stream_bytes(ref);
    CodeToUnicodeMap cids = bytes.empty() ? CodeToUnicodeMap{} : parse_to_unicode_cmap(bytes);
    if (!cids.empty()) return make_shared_record<const CodeToUnicodeMap>(std::move(cids));
    return nullptr;
  }
  const std::string name = name_value_of_key(font, "/Encoding");
  if (find_cid_cmap(name) != nullptr) return predefined_code_cids(name);
  return nullptr;
}

namespace {

// Code -> text of a composite font read through a collection's CID -> Unicode map (not empty),
// its codes led to CIDs by the predefined CMap `cmap`, or the CIDs themselves when `cmap` is null.
// Built once per pair and shared for the rest of the process.
std::shared_ptr<const CodeToUnicodeMap> collection_code_unicode(const PelCidCMap* cmap,
                                                                const CodeToUnicodeMap& cid_unicode) {
  static std::mutex built_mutex;
  static std::map<std::pair<const PelCidCMap*, const CodeToUnicodeMap*>,
                  std::shared_ptr<const CodeToUnicodeMap>> built;
  const std::shared_ptr<const CodeToUnicodeMap> code_cids =
      cmap != nullptr ? predefined_code_cids(cmap->name) : nullptr;
  std::lock_guard lock(built_mutex);
  std::shared_ptr<const CodeToUnicodeMap>& entry = built[{cmap, &cid_unicode}];
  if (entry == nullptr) entry = make_shared_record<const CodeToUnicodeMap>(cids_to_unicode(code_cids.get(), cid_unicode));
  return entry;
}

// The font's map; when it is one the process shares, that one in `shared` and an empty result.
CodeToUnicodeMap build_font_unicode_map(std::string_view font, const PelFontObjectSource& source,
                                        std::shared_ptr<const CodeToUnicodeMap>& shared) {
  const std::string subtype = name_value_of_key(font, "/Subtype");
  const bool composite = subtype == "Type0";
  const bool type3 = is_type3_subtype(subtype);

  CodeToUnicodeMap map;
  if (const std::int32_t ref = reference_of_key(font, "/ToUnicode"); ref > 0) {
    const std::vector<std::uint8_t> bytes = source.stream_bytes(ref);
    if (!bytes.empty()) map = parse_to_unicode_cmap(bytes);
  }
  if (map.empty()) {
    if (const std::string name = name_value_of_key(font, "/ToUnicode"); !name.empty()) {
      map = find_builtin_cmap(name);
    }
  }

  std::string descendant_dict;
  if (composite) {
    const std::int32_t descendant = first_descendant_font(font, source, &descendant_dict);
    if (descendant > 0) descendant_dict = source.dict_text(descendant);
  }
  std::string base_name = name_value_of_key(font, "/BaseFont");
  if (composite && base_name.empty()) base_name = name_value_of_key(descendant_dict, "/BaseFont");
  const std::string lower_base_name = to_lower_ascii(normalize_base_font_name(base_name));

  repair_tounicode_entries(map);
  std::unordered_set<std::int32_t> tounicode_codes;
  for (const auto& entry : map) tounicode_codes.insert(entry.first);
  std::unordered_set<std::int32_t> stated_codes = tounicode_codes;

  if (composite && map.empty()) {
    // The collection's map and the font program know CIDs; the code leads to a CID through the
    // font's CMap (none: the code is the CID).
    const std::shared_ptr<const CodeToUnicodeMap> code_cids = font_code_cids(font, source);
    const std::string collection =
        cid_collection_name(referenced_or_inline_dict(descendant_dict, "/CIDSystemInfo", source));
    const std::string encoding = name_value_of_key(font, "/Encoding");
    const PelUnicodeCodeForm code_form = unicode_cmap_code_form(encoding_cmap_name(font, source));
    if (code_form != PelUnicodeCodeForm::none) {
      map = unicode_code_text(code_form, code_cids);
    } else if (!collection.empty()) {
      const CodeToUnicodeMap& cid_unicode = builtin_unicode_map_for_collection(collection);
      // Codes that are CIDs, or that a predefined CMap leads to CIDs, read the same in every
      // font of the collection; and nothing below changes a composite font's map.
      const PelCidCMap* predefined = code_cids ? find_cid_cmap(encoding) : nullptr;
      if (!cid_unicode.empty() && (code_cids == nullptr || predefined != nullptr)) {
        shared = collection_code_unicode(predefined, cid_unicode);
        if (!shared->empty()) return {};
        shared = nullptr;
      }
      map = cids_to_unicode(code_cids.get(), cid_unicode);
    }
    if (map.empty() && code_form == PelUnicodeCodeForm::none &&
        (code_cids || encoding == "Identity-H" || encoding == "Identity-V")) {
      map = composite_font_program_unicode(descendant_dict, source, code_cids.get());
    }
  }

  std::string encoding_dict;
  const std::string encoding_name = font_encoding_name(font, source, &encoding_dict);

  std::vector<std::int32_t> identity_controls;
  if (!composite) {
    SequenceEncoding encoding = sequences_of(base_encoding_map(encoding_name));
    if (encoding.empty()) {
      // No standard base encoding: the program's own encoding, and the identity for the codes
      // it leaves out.
      for (auto& [code, values] : simple_font_program_encoding(font, source)) encoding[code] = std::move(values);
      for (const auto& [code, value] : identity_byte_map()) {
        if (!encoding.try_emplace(code, std::vector<std::int32_t>{value}).second) continue;
        if (is_control_code(code)) identity_controls.push_back(code);
      }
    }
    for (const auto& [code, name] : differences_glyph_names(encoding_dict)) {
      // A name that resolves to no character leaves the base encoding's value in place.
      if (std::vector<std::int32_t> values = glyph_name_to_unicode_sequence(name); !values.empty()) {
        encoding[code] = std::move(values);
        std::erase(identity_controls, code);
        if (names_a_character(name)) stated_codes.insert(code);
      }
    }
    for (auto& [code, values] : encoding) map.try_emplace(code, std::move(values));
  }
  const SymbolicEncodingMap* table = composite ? nullptr : symbolic_table_for(lower_base_name);
  if (table != nullptr && encoding_wins_over_name(font, source, encoding_name)) table = nullptr;
  if (type3) restore_ascii_placeholders(map);
  if (table) apply_symbolic_table(*table, stated_codes, map);
  // Without an encoding a control code names no character: leave it unmapped, so that it never
  // reaches the text as a control character or a space.
  for (const std::int32_t code : identity_controls) {
    if (tounicode_codes.count(code) != 0) continue;
    if (const auto entry = map.find(code); entry != map.end() && entry->second == std::vector<std::int32_t>{code}) {
      map.erase(entry);
    }
  }
  return map;
}

}  // namespace

CodeToUnicodeMap build_font_unicode_map(std::string_view font, const PelFontObjectSource& source) {
  std::shared_ptr<const CodeToUnicodeMap> shared;
  CodeToUnicodeMap map = build_font_unicode_map(font, source, shared);
  return shared != nullptr ? *shared : map;
}

std::shared_ptr<const CodeToUnicodeMap> build_shared_font_unicode_map(std::string_view font,
                                                                      const PelFontObjectSource& source) {
  std::shared_ptr<const CodeToUnicodeMap> shared;
  CodeToUnicodeMap map = build_font_unicode_map(font, source, shared);
  return shared != nullptr ? shared : make_shared_record<const CodeToUnicodeMap>(std::move(map));
}

}  // namespace PelExtract
