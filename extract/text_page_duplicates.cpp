#include "extract/text_page_duplicates.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "extract/char_position_index.h"

namespace PelExtract {
namespace {

constexpr std::int32_t kSpace = 0x20;

bool takes_part(const PelCharRecord& ch) { return ch.code_point != kSpace && !ch.generated_space; }

template <class Visit>
void for_each_entry(PelTextPage& page, Visit visit) {
  for (PelBlockRecord& block : page.blocks) {
    if (block.type != kTextBlock) continue;
    for (PelLineRecord& line : block.lines) {
      for (PelCharRecord& ch : line.chars) {
        if (takes_part(ch)) visit(ch);
      }
    }
  }
}

}  // namespace

bool remove_repeated_glyphs(PelTextPage& page) {
  struct Entry {
    std::int32_t code_point;
    float x;
    float y;
    float size;
  };
  std::vector<Entry> entries;
  PelCharPositionIndex index;
  for_each_entry(page, [&](const PelCharRecord& ch) {
    entries.push_back({ch.code_point, ch.origin[0], ch.origin[1], ch.size});
    index.add(static_cast<std::uint32_t>(ch.code_point), ch.origin[0], ch.origin[1]);
  });

  std::vector<bool> marked(entries.size(), false);
  bool any_marked = false;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    if (marked[i]) continue;
    const Entry& reference = entries[i];
    const float tolerance = 0.1f * reference.size;
    index.visit_near(static_cast<std::uint32_t>(reference.code_point), reference.x, reference.y,
                     tolerance, [&](std::uint32_t j) {
                       // Earlier entries and marked ones never take part again.
                       if (j <= i || marked[j]) return PelIndexVisit::forget;
                       const Entry& other = entries[j];
                       if (std::fabs(reference.x - other.x) < tolerance &&
                           std::fabs(reference.y - other.y) < tolerance) {
                         marked[j] = true;
                         any_marked = true;
                         return PelIndexVisit::forget;
                       }
                       return PelIndexVisit::next;
                     });
  }
  if (!any_marked) return false;

  std::size_t next_entry = 0;
  for (PelBlockRecord& block : page.blocks) {
    if (block.type != kTextBlock) continue;
    for (PelLineRecord& line : block.lines) {
      std::size_t kept = 0;
      for (std::size_t c = 0; c < line.chars.size(); ++c) {
        const bool drop = takes_part(line.chars[c]) && marked[next_entry++];
        if (drop) continue;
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
  return true;
}

}  // namespace PelExtract
