#pragma once
// ActualText: the text that a marked-content span's glyphs stand for, kept on the run's
// marked-content stack, matched against shown glyphs and emitted where no glyph consumed it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/content_run.h"
#include "pdf/content_operands.h"

namespace PelExtract {

struct PelPendingGlyph;

// Marked-content operators, given the operator's operands.
void begin_marked_content_with_properties(PelContentRun& run,
                                          std::span<const PelContentValue> operands);  // BDC
void begin_marked_content(PelContentRun& run);                                          // BMC
void marked_content_point_with_properties(PelContentRun& run,
                                          std::span<const PelContentValue> operands);  // DP
void end_marked_content(PelContentRun& run);                                            // EMC
// At the end of a run: every entry left, from the top, is emitted.
void flush_marked_content(PelContentRun& run);

// The topmost entry's ActualText that still holds code points, or null.
std::vector<uint32_t>* find_open_actual_text(PelMarkedContentStack& stack);
// The entry that holds it, or null.
PelMarkedContentEntry* find_open_actual_text_entry(PelMarkedContentStack& stack);

// Whether the glyphs shown now belong to a span whose ActualText stands for them: the innermost
// span opened by BDC decides (BMC spans take the text of the span around them).
bool glyphs_replaced_by_actual_text(const PelMarkedContentStack& stack);

// The ActualText of the last dictionary operand that has one; empty when none does.
std::vector<uint32_t> actual_text_of_operands(std::span<const PelContentValue> operands);

// The /ActualText string of the outermost dictionary of `dict_text`, as UTF-8.
bool find_actual_text(std::string_view dict_text, std::string& utf8);

// A PDF text string (UTF-16 with a byte-order mark, else WinAnsiEncoding) as code points.
std::vector<uint32_t> decode_pdf_text_string(std::span<const uint8_t> bytes);

std::vector<uint32_t> utf8_to_code_points(std::string_view text);

// Emits the entry's code points at the current text position, as one character and its
// continuation, leaving the position where it is, and empties it.
void emit_actual_text(PelContentRun& run, std::vector<uint32_t>& entry);

// Emits what is left of a span's ActualText and empties it: shared out over the glyphs held for
// it, else as further characters of the span's last glyph while that glyph is still the last one
// placed, else as emit_actual_text does.
void finish_actual_text(PelContentRun& run, PelMarkedContentEntry& entry);

// Matches the glyphs of one shown string against the open span's text: glyphs that show its
// start or end give their own letters in place; the glyphs between are held until the part of
// the text they stand for is known, which is then shared out over their box.
void match_actual_text(PelContentRun& run, const std::vector<PelPendingGlyph>& glyphs,
                       PelMarkedContentEntry& span);

}  // namespace PelExtract
