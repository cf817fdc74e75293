#pragma once
// The operators of one content run rewritten without the glyphs the probe found under the
// rectangles: each text-showing operator becomes one TJ that keeps the remaining glyphs in place,
// each marked-content sequence that lost glyphs loses its replacement text, and each Do of a form
// whose drawing was filtered names that drawing's own copy. Every other byte stays as it was.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "extract/glyph_source_probe.h"

namespace PelExtract {

// One rewritten operator: the bytes from its first operand to the end of its name give way to
// `text`.
struct PelOperatorEdit {
  uint32_t start = 0;
  uint32_t end = 0;
  std::string text;
};

// A TJ array of the kept codes and the adjustments: one kept run of codes, or one number, which
// keeps the text it was written with (`text`, when not empty) unless the redaction changed it.
struct PelShownPiece {
  bool is_number = false;
  std::vector<uint8_t> bytes;
  float number = 0.0f;
  std::string_view text;
};

// The pieces of a text-showing operation from its elements (strings and numbers, in order) and
// the removed glyphs, sorted by element and offset. A run of removed glyphs becomes one number
// equal to its whole advance, into which the array's own numbers next to it are folded, so that
// neither a removed glyph's width nor a kern beside it survives.
struct PelShownElement {
  bool is_number = false;
  const std::vector<uint8_t>* bytes = nullptr;
  float number = 0.0f;
  std::string_view text;  // a number as the content wrote it
};
std::vector<PelShownPiece> redacted_pieces(const std::vector<PelShownElement>& elements,
                                           const std::vector<const PelProbeGlyph*>& removed);

// "[" pieces "] TJ" and a line feed; empty when there is no piece.
std::string shown_pieces_text(const std::vector<PelShownPiece>& pieces);

// The new text of one recorded operator of `content`.
std::string rewritten_show_operator(const std::vector<uint8_t>& content, const PelProbeOperator& op,
                                    const std::vector<const PelProbeGlyph*>& removed);
// A marked operator without the text entries of an inline property list (written by
// `copy_inline` when given, which may also rewrite what the list refers to); one that names its
// property list names `renamed` instead, when given.
using PelInlineListCopy = std::function<bool(std::string_view dict, std::string& copy)>;
std::string rewritten_marked_operator(const std::vector<uint8_t>& content,
                                      const PelProbeOperator& op, std::string_view renamed = {},
                                      const PelInlineListCopy& copy_inline = {});

// The name of the XObject a Do draws; empty when its operand is no name.
std::string drawn_xobject_name(const std::vector<uint8_t>& content, const PelProbeOperator& op);

// The name of the property list a BDC or DP names in the resources; empty for one written inline.
std::string named_property_list(const std::vector<uint8_t>& content, const PelProbeOperator& op);

// A property list without the entries that carry text standing for its glyphs.
std::string property_list_without_text(std::string dict);

// `content` with the edits applied (they do not overlap).
std::vector<uint8_t> apply_operator_edits(const std::vector<uint8_t>& content,
                                          std::vector<PelOperatorEdit>& edits);

}  // namespace PelExtract
