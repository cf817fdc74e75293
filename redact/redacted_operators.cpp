/*
 * Rewrites single content-stream operators for redaction, working from what the content
 * interpreter reported about each one: its byte span, its kind and the glyphs chosen for removal.
 * Operands are read again from the original bytes within that span. A text-showing operator is
 * rebuilt as a TJ array, where removed glyphs become numeric adjustments, kept string bytes are
 * written as hex strings and untouched numbers keep their written spelling. Marked-content
 * operators are rewritten with their property lists stripped of text or renamed to a copy.
 * apply_operator_edits then splices the replacement texts into the stream by position.
 */
#include "redact/redacted_operators.h"

#include <algorithm>
#include <string_view>

#include "pdf/content_operands.h"
#include "pdf/dict_text.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "redact/content_serializer.h"

namespace PelExtract {
namespace {

std::string_view text_between(const std::vector<uint8_t>& content, size_t start, size_t end);

// The operands of the operator, as the interpreter read them; with `texts`, where each one was
// written in `content`.
std::vector<PelContentValue> operands_of(const std::vector<uint8_t>& content,
                                         const PelProbeOperator& op,
                                         std::vector<std::string_view>* texts = nullptr) {
  std::vector<PelContentValue> operands;
  size_t position = op.start;
  const size_t end = std::min<size_t>(op.end, content.size());
  while (position < end) {
    skip_content_space_and_comments(content, position);
    if (position >= end) break;
    const size_t start = position;
    PelContentValue value;
    // Values come only from the operator's own span; a value that cannot be read, or that runs
    // past the span, ends the list there.
    if (!read_content_value(content, position, value) || position > end) break;
    operands.push_back(std::move(value));
    // `texts` stays aligned with the operands by index, which the texts[i] lookups below depend
    // on.
    if (texts != nullptr) texts->push_back(text_between(content, start, position));
  }
  return operands;
}

std::string_view text_between(const std::vector<uint8_t>& content, size_t start, size_t end) {
  return {reinterpret_cast<const char*>(content.data()) + start, end - start};
}

// Where each element of the array written at `start` stands, read as the interpreter reads the
// elements (a byte that starts none is stepped over and counts for none).
std::vector<std::string_view> array_element_texts(const std::vector<uint8_t>& content,
                                                  size_t start) {
  std::vector<std::string_view> texts;
  size_t position = start + 1;
  while (true) {
    skip_content_space_and_comments(content, position);
    if (position >= content.size() || content[position] == ']') break;
    const size_t element = position;
    PelContentValue value;
    if (read_content_value(content, position, value)) {
      texts.push_back(text_between(content, element, position));
    } else if (position < content.size()) {
      ++position;
    }
  }
  return texts;
}

void append_number(std::string& out, float value) {
  char text[kRedactNumberTextBytes];
  format_trimmed_number(text, sizeof text, value);
  out.append(text);
}

// A number the redaction did not change, as it was written when that is known.
void append_number(std::string& out, float value, std::string_view written) {
  // Keeping the written spelling leaves an untouched number byte-for-byte as it was.
  if (written.empty()) {
    append_number(out, value);
  } else {
    out.append(written);
  }
}

// Removes the property list's own `key` entry with its whole value; when the value cannot be
// read, everything after the key up to the closing ">>" goes, so no text can survive.
void erase_property_entry(std::string& dict, std::string_view key) {
  // Looped so that every occurrence of a repeated key goes.
  for (;;) {
    const size_t key_end = key_value_position(dict, key);
    if (key_end == std::string::npos) return;
    // The key as written may be longer than `key` ("/Actual#54ext").
    const size_t key_start = dict.rfind('/', key_end - 1);
    if (key_start == std::string::npos) return;
    const std::string_view view(dict);
    size_t end = skip_space_and_comments(view, key_end, view.size());
    if (!skip_value_at(view, end, view.size())) {
      const size_t close = view.rfind(">>");
      // This fallback also takes any entries after the key; a ">>" before the key, or none at all,
      // means erasing to the end of the text.
      end = close == std::string_view::npos || close < key_start ? view.size() : close;
    }
    // Example: for "<< /ActualText (abc) /MCID 3 >>" and key ActualText, the erase runs from the
    // '/' to just after "(abc)", leaving "<<  /MCID 3 >>".
    dict.erase(key_start, end - key_start);
  }
}

// The property list without its text entries, each key with its whole value.
std::string without_marked_text(const std::string& dict) {
  std::string out;
  size_t copied = 0;
  // Entries must come in order of position without overlap, since each gap is copied from `copied`
  // up to the next entry's start.
  for (const PelTextEntry& entry : marked_text_entries(dict)) {
    out.append(dict, copied, entry.begin - copied);
    copied = entry.end;
  }
  out.append(dict, copied, std::string::npos);
  return out;
}

// A name read with its escapes decoded, written back with every byte that cannot stand in a name
// as written escaped again.
void append_name(std::string& out, const std::string& name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back('/');
  for (char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    // Example: a decoded name "A B" is written "/A#20B", and a '#' becomes "#23" so it cannot be
    // read back as an escape.
    if (byte < 0x21 || byte > 0x7E || byte == '#' || is_pdf_delimiter(byte)) {
      out.push_back('#');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

// Splits a shown array's strings around the removed glyphs. `removed` must be ordered by element
// and, within one element, by offset, since the cursor `next` only moves forward. Each removed
// glyph's bytes are cut out and its `adjustment` goes into the current run's advance. Numbers held
// before a run, and numbers met inside it, fold into that same advance; numbers between kept bytes
// are written as they stood.
std::vector<PelShownPiece> redacted_pieces(const std::vector<PelShownElement>& elements,
                                           const std::vector<const PelProbeGlyph*>& removed) {
  std::vector<PelShownPiece> pieces;
  std::vector<const PelShownElement*> held;  // the array's numbers since the last kept code
  bool in_removed_run = false;
  float run_advance = 0.0f;
  auto keep = [&](const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    if (from >= to) return;
    if (in_removed_run) {
      // The next kept bytes close the run: its total goes out as one number ahead of them.
      pieces.push_back({true, {}, run_advance, {}});
      in_removed_run = false;
      run_advance = 0.0f;
    } else {
      for (const PelShownElement* n : held) pieces.push_back({true, {}, n->number, n->text});
    }
    held.clear();
    // Kept bytes join the last string piece unless a number came between, so the kept parts of
    // adjacent strings merge.
    if (pieces.empty() || pieces.back().is_number) pieces.push_back({});
    std::vector<uint8_t>& run = pieces.back().bytes;
    run.insert(run.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
  };
  size_t next = 0;
  // Example: (AB) -50 (CD) with B removed (element 0, offset 1, length 1, adjustment a) gives (A),
  // then a - 50, then (CD). The run takes a and the -50, and it closes when C is kept.
  for (size_t i = 0; i < elements.size(); ++i) {
    const PelShownElement& element = elements[i];
    if (element.is_number) {
      if (in_removed_run) {
        run_advance += element.number;
      } else {
        held.push_back(&element);
      }
      continue;
    }
    if (element.bytes == nullptr) continue;
    const std::vector<uint8_t>& bytes = *element.bytes;
    size_t kept_from = 0;
    while (next < removed.size() && removed[next]->element < i) ++next;
    while (next < removed.size() && removed[next]->element == i) {
      const PelProbeGlyph& glyph = *removed[next++];
      const size_t offset = std::min<size_t>(glyph.offset, bytes.size());
      keep(bytes, kept_from, offset);
      if (!in_removed_run) {
        in_removed_run = true;
        run_advance = 0.0f;
        for (const PelShownElement* n : held) run_advance += n->number;
        held.clear();
      }
      run_advance += glyph.adjustment;
      // Offsets are clamped to the string and kept_from never moves back, so overlapping glyphs
      // cut no byte twice.
      kept_from = std::max(kept_from, std::min<size_t>(offset + glyph.length, bytes.size()));
    }
    keep(bytes, kept_from, bytes.size());
  }
  // A run still open at the end becomes a trailing number, so removing every glyph still leaves
  // one piece.
  if (in_removed_run) {
    pieces.push_back({true, {}, run_advance, {}});
  } else {
    for (const PelShownElement* n : held) pieces.push_back({true, {}, n->number, n->text});
  }
  return pieces;
}

std::string shown_pieces_text(const std::vector<PelShownPiece>& pieces) {
  std::string out;
  if (pieces.empty()) return out;
  out.push_back('[');
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.push_back(' ');
    if (pieces[i].is_number) {
      append_number(out, pieces[i].number, pieces[i].text);
    } else {
      // Kept bytes are always written as hex strings, whatever form the original string had.
      append_hex_string(out, pieces[i].bytes);
    }
  }
  out.append("] TJ\n");
  return out;
}

std::string rewritten_show_operator(const std::vector<uint8_t>& content, const PelProbeOperator& op,
                                    const std::vector<const PelProbeGlyph*>& removed) {
  std::vector<std::string_view> texts;
  const std::vector<PelContentValue> operands = operands_of(content, op, &texts);
  std::vector<PelShownElement> elements;
  // The leading space keeps the replacement apart from the bytes before it.
  std::string out = " ";
  if (op.kind == PelProbeOperatorKind::show_array) {
    if (!operands.empty() && operands.back().type == kContentArray) {
      // The array's offset in `content` is recovered from its operand text, which points into
      // `content`.
      const std::vector<std::string_view> written = array_element_texts(
          content, static_cast<size_t>(texts.back().data() -
                                       reinterpret_cast<const char*>(content.data())));
      const std::vector<PelContentValue>& items = operands.back().items;
      for (size_t i = 0; i < items.size(); ++i) {
        const PelContentValue& item = items[i];
        if (item.type == kContentString) {
          elements.push_back({false, &item.bytes, 0.0f, {}});
        } else if (item.type == kContentNumber) {
          elements.push_back({true, nullptr, content_number_to_float(item.number),
                              written.size() == items.size() ? written[i] : std::string_view{}});
        } else {
          elements.push_back({});  // keeps the element numbering of the interpreter
        }
      }
    }
  } else if (!operands.empty() && operands.back().type == kContentString) {
    elements.push_back({false, &operands.back().bytes, 0.0f, {}});
  }
  // The `"` operator sets word and character spacing, moves to the next line and shows text. The
  // rewrite states this as Tw, Tc, T* and then TJ, and `'` needs only the T*.
  if (op.kind == PelProbeOperatorKind::spacing_show && operands.size() >= 3) {
    const size_t aw = operands.size() - 3, ac = operands.size() - 2;
    // A non-number operand reads as 0, as the interpreter takes it.
    append_number(out, content_number_to_float(operands[aw].number),
                  operands[aw].type == kContentNumber ? texts[aw] : std::string_view{});
    out.append(" Tw ");
    append_number(out, content_number_to_float(operands[ac].number),
                  operands[ac].type == kContentNumber ? texts[ac] : std::string_view{});
    out.append(" Tc\n");
  }
  if (op.kind == PelProbeOperatorKind::next_line_show ||
      op.kind == PelProbeOperatorKind::spacing_show)
    out.append("T*\n");
  out.append(shown_pieces_text(redacted_pieces(elements, removed)));
  return out;
}

// A list stored as an object is read with the object rules first, so a value given as a reference
// goes whole; then whatever the content rules would still read as text (escaped keys) goes too.
std::string property_list_without_text(std::string dict) {
  for (std::string_view key : kMarkedTextKeys) erase_property_entry(dict, key);
  return without_marked_text(dict);
}

std::string drawn_xobject_name(const std::vector<uint8_t>& content, const PelProbeOperator& op) {
  const std::vector<PelContentValue> operands = operands_of(content, op);
  if (operands.empty() || operands.back().type != kContentName) return {};
  return operands.back().name;
}

std::string named_property_list(const std::vector<uint8_t>& content, const PelProbeOperator& op) {
  const std::vector<PelContentValue> operands = operands_of(content, op);
  // Only a name after the tag counts; a lone tag, or an inline dictionary as the last operand,
  // gives an empty string.
  if (operands.size() < 2 || operands.back().type != kContentName) return {};
  return operands.back().name;
}

std::string rewritten_marked_operator(const std::vector<uint8_t>& content,
                                      const PelProbeOperator& op, std::string_view renamed,
                                      const PelInlineListCopy& copy_inline) {
  std::string out = " ";
  std::vector<std::string_view> texts;
  const std::vector<PelContentValue> operands = operands_of(content, op, &texts);
  for (size_t i = 0; i < operands.size(); ++i) {
    const PelContentValue& operand = operands[i];
    if (operand.type == kContentName) {
      // Only the last operand after the tag takes the new name; the tag itself keeps its own.
      if (!renamed.empty() && i > 0 && i + 1 == operands.size()) {
        append_name(out, std::string(renamed));
      } else {
        append_name(out, operand.name);
      }
    } else if (operand.type == kContentDict) {
      std::string copy;
      // An inline dictionary goes through `copy_inline` when one is given and succeeds; otherwise
      // it is stripped of text entries by the content rules alone.
      out.append(copy_inline && copy_inline(operand.dict_text, copy)
                     ? copy
                     : without_marked_text(operand.dict_text));
    } else if (operand.type == kContentNumber) {
      append_number(out, content_number_to_float(operand.number), texts[i]);
    }
    out.push_back(' ');
  }
  out.append(op.kind == PelProbeOperatorKind::marked_point ? "DP\n" : "BDC\n");
  return out;
}

std::vector<uint8_t> apply_operator_edits(const std::vector<uint8_t>& content,
                                          std::vector<PelOperatorEdit>& edits) {
  // Sorting the caller's vector in place lets the content be copied in one forward pass.
  std::sort(edits.begin(), edits.end(),
            [](const PelOperatorEdit& a, const PelOperatorEdit& b) { return a.start < b.start; });
  std::vector<uint8_t> out;
  out.reserve(content.size() + content.size() / 8);
  size_t copied = 0;
  for (const PelOperatorEdit& edit : edits) {
    // Example: with edits [5,10) and [8,12), the second starts before byte 10, where copying
    // resumed, so it is skipped and bytes 10 onward stay as they were.
    if (edit.start < copied || edit.end > content.size()) continue;
    out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(copied),
               content.begin() + static_cast<std::ptrdiff_t>(edit.start));
    out.insert(out.end(), edit.text.begin(), edit.text.end());
    copied = edit.end;
  }
  out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(copied), content.end());
  return out;
}

}  // namespace PelExtract
