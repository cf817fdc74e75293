#include "extract/hyphen_joins.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace PelExtract {
namespace {

constexpr std::int32_t kSpace = 0x20;

// Pieces of a row further apart than this, in glyph heights, are cells of a table, not words of
// one justified line.
constexpr float kCellGapHeights = 3.0f;
// Pieces that overlap by more than this, in glyph heights, do not follow one another.
constexpr float kTouchingHeights = 0.5f;
// A run of text and the next row stand over one another when they overlap, or miss each other
// by less than this, in glyph heights: a paragraph's indented first row over its short last one.
constexpr float kIndentHeights = 1.5f;
// Lines whose first baselines lie closer than this, in glyph heights, share a row.
constexpr float kSameRowHeights = 0.8f;

// Where a run of characters begins and ends along a line's direction.
struct PelLineExtent {
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
};

PelLineExtent extent_of(const std::vector<PelCharRecord>& chars, std::size_t first,
                        std::size_t end, const PelPoint& dir) {
  PelLineExtent extent;
  for (std::size_t i = first; i < end; ++i) {
    const PelQuad& quad = chars[i].quad;
    for (std::size_t k = 0; k < quad.size(); k += 2) {
      const float along = quad[k] * dir[0] + quad[k + 1] * dir[1];
      extent.low = std::min(extent.low, along);
      extent.high = std::max(extent.high, along);
    }
  }
  return extent;
}

bool overlap(const PelLineExtent& a, const PelLineExtent& b, float slack = 0.0f) {
  return std::min(a.high, b.high) > std::max(a.low, b.low) - slack;
}

// The block's lines, with their extents along the block's direction and the rows they share:
// the builder ends a line at every wide gap, so one row of a page may be several lines.
struct PelBlockRows {
  std::vector<PelLineExtent> extents;
  std::vector<std::size_t> rows;
};

bool on_same_row(const PelLineRecord& earlier, const PelLineRecord& later, const PelPoint& dir) {
  const PelPoint& a = earlier.chars.front().origin;
  const PelPoint& b = later.chars.front().origin;
  const float across = std::fabs((b[1] - a[1]) * dir[0] - (b[0] - a[0]) * dir[1]);
  return across < kSameRowHeights * later.chars.front().size;
}

PelBlockRows block_rows(const PelBlockRecord& block, const PelPoint& dir) {
  PelBlockRows rows;
  rows.extents.reserve(block.lines.size());
  rows.rows.reserve(block.lines.size());
  for (std::size_t i = 0; i < block.lines.size(); ++i) {
    const PelLineRecord& line = block.lines[i];
    rows.extents.push_back(extent_of(line.chars, 0, line.chars.size(), dir));
    std::size_t row = 0;
    if (i > 0) {
      const PelLineRecord& previous = block.lines[i - 1];
      const bool same =
          !line.chars.empty() && !previous.chars.empty() && on_same_row(previous, line, dir);
      row = rows.rows.back() + (same ? 0 : 1);
    }
    rows.rows.push_back(row);
  }
  return rows;
}

// The run of text that line `index` belongs to on its row: the lines beside it, before (step -1)
// or after (step +1), closer than a cell's gap.
PelLineExtent run_extent(const PelBlockRecord& block, const PelBlockRows& rows, std::size_t index,
                         int step) {
  PelLineExtent run = rows.extents[index];
  const float gap_limit = kCellGapHeights * block.lines[index].chars.front().size;
  for (std::size_t j = index; step < 0 ? j > 0 : j + 1 < block.lines.size();) {
    const std::size_t k = step < 0 ? j - 1 : j + 1;
    if (rows.rows[k] != rows.rows[index]) break;
    const PelLineExtent& piece = rows.extents[k];
    const float gap = step < 0 ? run.low - piece.high : piece.low - run.high;
    // A piece on the far side (a note in the margin drawn before the line) is no part of it.
    if (gap > gap_limit || gap < -kTouchingHeights * block.lines[index].chars.front().size) break;
    run.low = std::min(run.low, piece.low);
    run.high = std::max(run.high, piece.high);
    j = k;
  }
  return run;
}

bool is_one_word(const PelLineRecord& line) {
  return std::none_of(line.chars.begin(), line.chars.end(),
                      [](const PelCharRecord& ch) { return ch.code_point == kSpace; });
}

// Where the rows over and under line `index` end, above the run `run`: the nearer of the two ends
// (one of them may be a wider line than the column holds, a displayed formula, a heading over a
// narrower paragraph); -infinity unless both rows are there, as one row alone may be that line.
float neighbours_end(const PelBlockRecord& block, const PelBlockRows& rows, std::size_t index,
                     const PelLineExtent& run) {
  const std::size_t row = rows.rows[index];
  PelLineExtent over;
  PelLineExtent under;
  for (std::size_t j = 0; j < block.lines.size(); ++j) {
    if (!overlap(rows.extents[j], run)) continue;
    if (rows.rows[j] + 1 == row) over.high = std::max(over.high, rows.extents[j].high);
    if (rows.rows[j] == row + 1) under.high = std::max(under.high, rows.extents[j].high);
  }
  return std::min(over.high, under.high);
}

// A typesetter breaks a word at a line's end when it does not fit there: the rows lie one over
// the other, in one size, and the word joined (the hyphen's place taken by the next line's first
// word) would run past the column's end, where the text of its row and of the rows around it ends.
bool continues_on_next_line(const PelBlockRecord& block, std::size_t index,
                            const PelBlockRows& rows) {
  const PelLineRecord& line = block.lines[index];
  const PelLineRecord& next = block.lines[index + 1];
  if (line.chars.empty() || next.chars.empty() || line.wmode != next.wmode) return false;
  const PelLineExtent run = run_extent(block, rows, index, -1);
  const float indent = kIndentHeights * line.chars.back().size;
  if (!overlap(run, run_extent(block, rows, index + 1, 1), indent)) return false;  // table cells
  if (!same_font_size(placed_font_size(line.chars.back()), placed_font_size(next.chars.front()))) {
    return false;
  }
  std::size_t word_end = 0;
  while (word_end < next.chars.size() && next.chars[word_end].code_point != kSpace) ++word_end;
  // A word ending in a hyphen under another, each a line of its own, is an item of a list ("anti-",
  // "co-"), never the rest of a word.
  if (word_end == next.chars.size() && is_hyphen_code_point(next.chars.back().code_point) &&
      is_one_word(line)) {
    return false;
  }
  const PelLineExtent word = extent_of(next.chars, 0, word_end, line.dir);
  const PelLineExtent hyphen =
      extent_of(line.chars, line.chars.size() - 1, line.chars.size(), line.dir);
  const float column_end = std::max(run.high, neighbours_end(block, rows, index, run));
  return hyphen.low + (word.high - word.low) > column_end;
}

}  // namespace

void confirm_hyphen_joins(PelBlockRecord& block) {
  const auto marked = std::find_if(block.lines.begin(), block.lines.end(),
                                   [](const PelLineRecord& line) { return line.hyphenated; });
  if (marked == block.lines.end()) return;
  const PelBlockRows rows = block_rows(block, marked->dir);
  for (std::size_t i = 0; i < block.lines.size(); ++i) {
    PelLineRecord& line = block.lines[i];
    if (!line.hyphenated) continue;
    line.hyphenated = i + 1 < block.lines.size() && continues_on_next_line(block, i, rows);
  }
}

}  // namespace PelExtract
