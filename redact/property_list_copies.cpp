/*
 * Builds copies of marked-content property lists with their text removed, and checks whether those
 * copies still lead back to the lists they replace. A copy starts from the list stripped of its
 * text entries. Each reference in it to a non-stream object that carries marked text is replaced
 * by that object's own copy, made recursively. A chain holds the lists on the current path, so a
 * reference back into it stops the recursion. Every object copied is added to the caller's
 * `originals`, the set that copies_reach_originals looks for from the copies' remaining
 * references.
 */
#include "redact/property_list_copies.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "extract/glyph_source_probe.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "pdf/text_primitives.h"
#include "redact/redacted_operators.h"

namespace PelExtract {
namespace {

// [begin, end) spans the whole "N G R" text, so an inlined copy replaces it as one unit; the
// generation is not kept.
struct PelReference {
  size_t begin = 0;
  size_t end = 0;
  int32_t number = 0;
};

// The "N G R" references of a dictionary text, strings and comments stepped over.
std::vector<PelReference> references_in(std::string_view text) {
  std::vector<PelReference> found;
  const std::span<const uint8_t> bytes = as_bytes(text);
  size_t position = 0;
  while (position < text.size()) {
    const char c = text[position];
    if (c == '(') {
      position = literal_string_end(bytes, position);
    } else if (c == '<' && position + 1 < text.size() && text[position + 1] == '<') {
      // A dictionary opener is passed as two bytes so it is not read as the start of a hex string.
      position += 2;
    } else if (c == '<') {
      position = hex_string_end(bytes, position);
    } else if (c == '%') {
      while (position < text.size() && text[position] != '\n' && text[position] != '\r')
        ++position;
    } else if (c >= '0' && c <= '9' && (position == 0 || !std::isdigit(static_cast<unsigned char>(text[position - 1])))) {
      size_t end = position;
      int32_t number = 0;
      int32_t generation = 0;
      if (parse_reference_at(text, end, &number, &generation)) {
        found.push_back({position, end, number});
        position = end;
      } else {
        while (position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])))
          ++position;
      }
    } else {
      ++position;
    }
  }
  return found;
}

bool carries_marked_text(std::string_view dict) {
  return std::any_of(std::begin(kMarkedTextKeys), std::end(kMarkedTextKeys),
                     [&](std::string_view key) {
                       return key_value_position(dict, key) != std::string_view::npos;
                     }) ||
         !marked_text_entries(dict).empty();
}

struct PelCopying {
  PelPdfDocument& document;
  std::vector<int32_t> chain;  // the lists being copied, outermost first
  int32_t inlined = 0;
  std::set<int32_t>& originals;
};

bool copy_without_text(PelCopying& copying, std::string_view dict, std::string& out) {
  const std::string kept = property_list_without_text(std::string(dict));
  out.clear();
  size_t copied = 0;
  for (const PelReference& reference : references_in(kept)) {
    const PelPdfObject object = copying.document.load_object(reference.number);
    // Streams, and lists without marked text, keep their reference as written.
    if (object.has_stream || !carries_marked_text(object.dict_text)) continue;
    out.append(kept, copied, reference.begin - copied);
    copied = reference.end;
    if (std::find(copying.chain.begin(), copying.chain.end(), reference.number) !=
        copying.chain.end()) {
      out.append("null");
      continue;
    }
    // The chain bounds nesting along one path, while `inlined` counts every list inlined over the
    // whole copy. Passing either limit fails the copy, and numbers already added stay in
    // `originals`.
    if (copying.chain.size() >= static_cast<size_t>(kPropertyCopyMaxInlineDepth) ||
        ++copying.inlined > kPropertyCopyMaxInlined)
      return false;
    copying.chain.push_back(reference.number);
    copying.originals.insert(reference.number);
    std::string inner;
    if (!copy_without_text(copying, object.dict_text, inner)) return false;
    // Popped only once the inner copy is done, so a second reference to the same list elsewhere is
    // inlined again, not nulled.
    copying.chain.pop_back();
    out.append(inner);
  }
  out.append(kept, copied, std::string::npos);
  return true;
}

}  // namespace

bool property_list_copy(PelPdfDocument& document, std::string_view dict, int32_t object_number,
                        std::string& copy, std::set<int32_t>& originals) {
  PelCopying copying{document, {}, 0, originals};
  // Seeding the chain turns a reference back to the list itself into null.
  if (object_number > 0) {
    copying.chain.push_back(object_number);
    originals.insert(object_number);
  }
  std::string out;
  if (!copy_without_text(copying, dict, out)) return false;
  copy = std::move(out);
  return true;
}

bool copies_reach_originals(PelPdfDocument& document, const std::vector<std::string>& copies,
                            const std::set<int32_t>& originals) {
  if (originals.empty()) return false;
  std::vector<int32_t> pending;
  for (const std::string& copy : copies)
    for (const PelReference& reference : references_in(copy)) pending.push_back(reference.number);
  std::set<int32_t> visited;
  while (!pending.empty()) {
    const int32_t number = pending.back();
    pending.pop_back();
    if (originals.count(number)) return true;
    // Each object is loaded at most once, which also ends the walk on reference cycles.
    if (!visited.insert(number).second) continue;
    if (visited.size() > kPropertyCopyMaxWalk) return true;
    const PelPdfObject object = document.load_object(number);
    // A stream is followed through its dictionary only; any other object is followed through its
    // whole body, so arrays and nested values are walked too.
    const std::string_view text = object.has_stream ? object.dict_text : object.body_text;
    for (const PelReference& reference : references_in(text)) pending.push_back(reference.number);
  }
  return false;
}

}  // namespace PelExtract
