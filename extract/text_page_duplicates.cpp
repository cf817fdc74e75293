/*
 * Removes characters that a finished page holds twice at one place. Both overloads gather one
 * entry per glyph in stored order, mark_repeated marks every later entry of the same code point
 * lying near an earlier one, and drop_marked walks the page again in the same order, taking one
 * flag per glyph that takes part. The two walks must therefore visit characters identically, or
 * flags land on the wrong glyphs.
 */
#include "extract/text_page_duplicates.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace PelExtract {
namespace {

constexpr std::int32_t kSpace = 0x20;

// Spaces, drawn or generated, are neither references nor dropped; drop_marked also keeps a line
// only while it holds a character that takes part.
bool takes_part(const PelCharRecord& ch) { return ch.code_point != kSpace && !ch.generated_space; }

// A glyph's further characters share its position with the next glyph's first one; they are
// compared only through their glyph, never on their own.
bool indexed(const PelCharRecord& ch) { return !ch.continues_glyph; }

// Text blocks only, in block, line and character order: the order every walk here shares.
template <class Visit>
void for_each_char(PelTextPage& page, Visit visit) {
  for (PelBlockRecord& block : page.blocks) {
    if (block.type != kTextBlock) continue;
    for (PelLineRecord& line : block.lines) {
      for (PelCharRecord& ch : line.chars) visit(ch);
    }
  }
}

// A compact copy of what the comparison reads, so the pass scans a flat array instead of the
// page's records.
struct Entry {
  std::int32_t code_point;
  float x;
  float y;
  float size;
  bool takes_part;
  std::uint32_t replacement_span;
};

Entry entry_of(const PelCharRecord& ch) {
  return {ch.code_point, ch.origin[0], ch.origin[1], ch.size, takes_part(ch),
          ch.replacement_span};
}

// Marks the entries dropped; entry n of `index` is entries[n], keyed by its code point.
bool mark_repeated(const std::vector<Entry>& entries, PelCharPositionIndex& index,
                   std::vector<bool>& marked) {
  marked.assign(entries.size(), false);
  bool any_marked = false;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    // A dropped character is never the reference for another, and a space never is.
    if (marked[i] || !entries[i].takes_part) continue;
    const Entry& reference = entries[i];
    // With size 10 the tolerance is 1.0: an origin 0.5 off on both axes is dropped, one exactly
    // 1.0 off is kept, since the test is strict.
    const float tolerance = 0.1f * reference.size;
    index.visit_near(static_cast<std::uint32_t>(reference.code_point), reference.x, reference.y,
                     tolerance, [&](std::uint32_t j, const PelCharPositionIndex::Node& node) {
                       // Earlier entries and marked ones never take part again.
                       if (j <= i || marked[j]) return PelIndexVisit::forget;
                       // The node holds the entry's origin: far ones are passed over without
                       // reading the entry itself.
                       if (!(std::fabs(reference.x - node.x) < tolerance &&
                             std::fabs(reference.y - node.y) < tolerance)) {
                         return PelIndexVisit::next;
                       }
                       const Entry& other = entries[j];
                       // Only the second overload's index holds spaces; a space found near the
                       // reference is never dropped.
                       if (!other.takes_part) return PelIndexVisit::forget;
                       // Characters of differing replacement spans are both kept, passed over like
                       // far ones.
                       if (from_different_replacement_spans(reference.replacement_span,
                                                            other.replacement_span)) {
                         return PelIndexVisit::next;
                       }
                       marked[j] = true;
                       any_marked = true;
                       return PelIndexVisit::forget;
                     },
                     i);
  }
  return any_marked;
}

// Drops the characters marked (one flag per character taking part, in stored order) and the
// lines and blocks left empty.
void drop_marked(PelTextPage& page, const std::vector<bool>& marked) {
  // Counts the flags taken, one per glyph taking part.
  std::size_t next_entry = 0;
  for (PelBlockRecord& block : page.blocks) {
    if (block.type != kTextBlock) continue;
    for (PelLineRecord& line : block.lines) {
      std::size_t kept = 0;
      bool dropping_glyph = false;
      for (std::size_t c = 0; c < line.chars.size(); ++c) {
        const PelCharRecord& ch = line.chars[c];
        // Set on a glyph's first character and carried over its continuing characters, so they go
        // with it; by short-circuiting, a space consumes no flag.
        if (indexed(ch)) dropping_glyph = takes_part(ch) && marked[next_entry++];
        if (dropping_glyph) continue;
        if (kept != c) line.chars[kept] = std::move(line.chars[c]);
        ++kept;
      }
      line.chars.resize(kept);
    }
    std::erase_if(block.lines, [](const PelLineRecord& line) {
      for (const PelCharRecord& ch : line.chars) {
        if (takes_part(ch)) return false;
      }
      return true;
    });
  }
  std::erase_if(page.blocks, [](const PelBlockRecord& block) {
    return block.type == kTextBlock && block.lines.empty();
  });
}

}  // namespace

bool remove_repeated_glyphs(PelTextPage& page) {
  std::vector<Entry> entries;
  PelCharPositionIndex index;
  for_each_char(page, [&](const PelCharRecord& ch) {
    // Continuing characters and spaces get no entry, so entry n of the index is entries[n].
    if (!indexed(ch) || !takes_part(ch)) return;
    entries.push_back(entry_of(ch));
    index.add(static_cast<std::uint32_t>(ch.code_point), ch.origin[0], ch.origin[1]);
  });
  std::vector<bool> marked;
  if (!mark_repeated(entries, index, marked)) return false;
  drop_marked(page, marked);
  return true;
}

bool remove_repeated_glyphs(PelTextPage& page, PelCharPositionIndex& index) {
  std::vector<Entry> entries;
  entries.reserve(index.entries.size());
  for_each_char(page, [&](const PelCharRecord& ch) {
    if (indexed(ch)) entries.push_back(entry_of(ch));
  });
  // A count that differs means the index does not match the page; a fresh one is built instead.
  if (entries.size() != index.entries.size()) return remove_repeated_glyphs(page);
  std::vector<bool> marked;
  if (!mark_repeated(entries, index, marked)) return false;
  // mark_repeated gave spaces flags too; drop_marked wants one per glyph taking part. Entries A,
  // space, A marked false, false, true become false, true.
  std::vector<bool> marked_taking_part;
  marked_taking_part.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].takes_part) marked_taking_part.push_back(marked[i]);
  }
  drop_marked(page, marked_taking_part);
  return true;
}

}  // namespace PelExtract
