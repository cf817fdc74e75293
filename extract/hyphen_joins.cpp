#include "extract/hyphen_joins.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace PelExtract {
namespace {

constexpr std::int32_t kSpace = 0x20;

// Pieces of a row further apart than this, in glyph heights, are cells of a table, not words of
// one justified line.
constexpr float kCellGapHeights = 3.0f;
// Pieces that overlap by more than this, in glyph heights, do not follow one another.
constexpr float kTouchingHeights = 0.5f;
// Lines whose first baselines lie closer than this, in glyph heights, share a row.
constexpr float kSameRowHeights = 0.8f;
// The next line of a run of text starts at the run's start, or apart from it by an indent: the
// run's first line indented, or the next one at a hanging indent (a list item, a reference).
// Further apart, in glyph heights, it starts another column.
constexpr float kIndentMaxHeights = 4.0f;
// Pieces of rows starting this close together, in glyph heights, stand in one column of a table;
// words of rows that share their lines with other cells, this close.
constexpr float kColumnAlignHeights = 0.25f;
constexpr float kSharedLineAlignHeights = 0.05f;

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

float along_line(const PelCharRecord& ch, const PelPoint& dir) {
  return ch.origin[0] * dir[0] + ch.origin[1] * dir[1];
}

// Where the cells of a row after its first start: at each piece after the first and, with
// `after_wide_gaps`, at each word after a wide gap (cells close enough to share a line).
std::vector<float> later_cell_starts(const PelBlockRecord& block, const PelBlockRows& rows,
                                     std::size_t first_line, const PelPoint& dir,
                                     bool after_wide_gaps) {
  std::vector<float> starts;
  for (std::size_t j = first_line; j < block.lines.size() && rows.rows[j] == rows.rows[first_line]; ++j) {
    const std::vector<PelCharRecord>& chars = block.lines[j].chars;
    if (j > first_line && !chars.empty()) starts.push_back(along_line(chars.front(), dir));
    if (!after_wide_gaps) continue;
    for (std::size_t k = 0; k + 1 < chars.size(); ++k) {
      if (chars[k].generated_space && chars[k].wide_gap) starts.push_back(along_line(chars[k + 1], dir));
    }
  }
  return starts;
}

// The first line of the row before line `index`'s row; npos when there is none.
std::size_t previous_row_start(const PelBlockRows& rows, std::size_t index) {
  std::size_t j = index;
  while (j > 0 && rows.rows[j - 1] == rows.rows[index]) --j;
  if (j == 0) return std::string::npos;
  std::size_t k = j - 1;
  while (k > 0 && rows.rows[k - 1] == rows.rows[j - 1]) --k;
  return k;
}

bool has_cell_at(const std::vector<float>& starts, float at, float tolerance) {
  return std::any_of(starts.begin(), starts.end(),
                     [&](float start) { return std::fabs(start - at) < tolerance; });
}

// Whether the hyphen's word is a cell of a table: it starts a cell of its row and a cell of the
// next row, after that row's first, starts where it starts. A cell that is a piece of its own
// (the builder ends a line at a gap wider than a word gap) needs that alone; one set off by a
// wide gap on a shared line needs the row over it to have a cell there too, to the point: the
// words of a justified paragraph after its wide gaps line up now and then, a column's every time.
bool is_table_cell(const PelBlockRecord& block, std::size_t index, const PelBlockRows& rows) {
  const PelLineRecord& line = block.lines[index];
  std::size_t word = line.chars.size();
  while (word > 0 && line.chars[word - 1].code_point != kSpace) --word;
  if (word >= line.chars.size()) return false;
  const float start = along_line(line.chars[word], line.dir);
  const float size = line.chars.back().size;
  if (word == 0) {
    const bool after_piece = index > 0 && rows.rows[index - 1] == rows.rows[index];
    return after_piece && has_cell_at(later_cell_starts(block, rows, index + 1, line.dir, false),
                                      start, kColumnAlignHeights * size);
  }
  if (!line.chars[word - 1].generated_space || !line.chars[word - 1].wide_gap) return false;
  const std::size_t over = previous_row_start(rows, index);
  const float tolerance = kSharedLineAlignHeights * size;
  return over != std::string::npos &&
         has_cell_at(later_cell_starts(block, rows, index + 1, line.dir, true), start, tolerance) &&
         has_cell_at(later_cell_starts(block, rows, over, line.dir, true), start, tolerance);
}

// A word ending in a hyphen, a line of its own, over or under another such line is an item of a
// list ("anti-", "co-", "un-"), never the first part of a word.
bool is_listed_prefix(const PelBlockRecord& block, std::size_t index, const PelBlockRows& rows) {
  const PelLineRecord& line = block.lines[index];
  if (!is_one_word(line)) return false;
  auto listed = [&](std::size_t j) {
    const PelLineRecord& other = block.lines[j];
    return !other.chars.empty() && is_one_word(other) &&
           is_hyphen_code_point(other.chars.back().code_point) &&
           (j + 1 >= block.lines.size() || rows.rows[j + 1] != rows.rows[j]) &&
           (j == 0 || rows.rows[j - 1] != rows.rows[j]);
  };
  const bool alone_on_row = index == 0 || rows.rows[index - 1] != rows.rows[index];
  return alone_on_row && ((index > 0 && rows.rows[index - 1] + 1 == rows.rows[index] && listed(index - 1)) ||
                          listed(index + 1));
}

// A word broken at a line's end goes on on the next line of its run of text: a row under it, in
// the same size, starting at the run's start or at an indent from it (the column's left edge, a
// hanging indent), never in another column, another cell of a table or a list of prefixes.
bool continues_on_next_line(const PelBlockRecord& block, std::size_t index,
                            const PelBlockRows& rows) {
  const PelLineRecord& line = block.lines[index];
  const PelLineRecord& next = block.lines[index + 1];
  if (line.chars.empty() || next.chars.empty() || line.wmode != next.wmode) return false;
  if (rows.rows[index + 1] == rows.rows[index]) return false;
  if (!same_font_size(placed_font_size(line.chars.back()), placed_font_size(next.chars.front()))) {
    return false;
  }
  if (is_listed_prefix(block, index, rows) || is_table_cell(block, index, rows)) return false;
  // The run may begin with a label beside the text (a term of a description list), and a
  // justified row may come in pieces (the builder ends a line at a sentence's wide gap): the
  // start of any piece of the run may be the column's.
  const PelLineExtent run = run_extent(block, rows, index, -1);
  const float indent = kIndentMaxHeights * line.chars.back().size;
  const float next_start = rows.extents[index + 1].low;
  if (std::fabs(next_start - run.low) <= indent) return true;
  for (std::size_t j = index + 1; j-- > 0 && rows.rows[j] == rows.rows[index];) {
    if (rows.extents[j].low < run.low) break;
    if (std::fabs(next_start - rows.extents[j].low) <= indent) return true;
  }
  return false;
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
