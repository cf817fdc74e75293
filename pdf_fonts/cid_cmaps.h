// The predefined CMaps that turn the character codes of a legacy CJK encoding (Shift-JIS, EUC, GBK,
// Big5, UHC, ...) into CIDs of a character collection, carried as generated tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pdf_fonts/font_maps.h"

namespace PelExtract {

// Codes low..high map to CIDs cid, cid + 1, ...
struct PelCidCMapRange {
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t cid;
};

struct PelCidCMap {
  const char* name;
  const char* usecmap_name;  // the CMap this one builds on, or empty
  std::int32_t wmode;        // 1 vertical
  std::uint32_t codespace_count;
  const PelCodeSpaceRange* codespace;
  std::uint32_t range_count;
  const PelCidCMapRange* ranges;
};

extern const PelCidCMap kCidCMaps[];
extern const std::size_t kCidCMapCount;

// The predefined CMap of that name, or null.
const PelCidCMap* find_cid_cmap(std::string_view name);

// Code -> CID (as the single value) of a predefined CMap with the CMaps it builds on, its own
// entries over theirs; empty for an unknown name. Each is built on first use and then shared,
// unchanged, for the rest of the process.
std::shared_ptr<const CodeToUnicodeMap> predefined_code_cids(std::string_view name);

// How the codes of a Unicode CMap (UniGB-UTF16-H, UniJIS-UCS2-HW-V, UniCNS-UTF32-H, ...) hold
// the text: that CMap's codes are the text's own code units. UTF-8 ones are not read as such.
enum class PelUnicodeCodeForm : std::uint8_t { none, utf16, ucs2, utf32, utf8 };

PelUnicodeCodeForm unicode_cmap_code_form(std::string_view cmap_name);

// The character a code of that form spells (a UTF-16 surrogate pair as one four-byte code, a UTF-8
// sequence as a code of its bytes), or 0 when it spells none.
std::uint32_t unicode_code_character(PelUnicodeCodeForm form, std::uint32_t code);

// Whether code-space ranges are those of UTF-8 (a Uni*-UTF8 CMap's): the code is then the text.
bool is_utf8_codespace(const PelCodeSpaceRanges& ranges);

// The code-space ranges of a predefined CMap (its own, else its base's; those of UTF-16, UCS-2 or
// UTF-32 for a Unicode CMap), sorted by byte count descending, then low, then high; empty for an
// unknown name.
PelCodeSpaceRanges predefined_codespace_ranges(std::string_view name);

}  // namespace PelExtract
