// Reading order of a page's blocks: top row to bottom row of the displayed page turned so that
// most of its text reads left to right, left to right within a row, ties in stored order.
#pragma once

#include <cstdint>
#include <vector>

#include "extract/text_page.h"
#include "pdf/dict_text.h"

namespace PelPython {

// A block with its position in the page's stored block list.
struct IndexedBlock {
  const PelExtract::PelBlockRecord* block = nullptr;
  std::uint64_t index = 0;
};

// True when block a comes before block b on the page displayed through m.
bool reading_order_less(const PelExtract::PelBlockRecord& a, const PelExtract::PelBlockRecord& b,
                        const PelExtract::PelMatrix& m);

// Stable sorts by reading_order_less under m turned to the blocks' text; the blocks themselves
// never move.
void sort_reading_order(std::vector<const PelExtract::PelBlockRecord*>& blocks,
                        const PelExtract::PelMatrix& m);
void sort_reading_order(std::vector<IndexedBlock>& blocks, const PelExtract::PelMatrix& m);

// The page's blocks in stored order, or in reading order when `sort` is set.
std::vector<const PelExtract::PelBlockRecord*> blocks_in_order(const PelExtract::PelTextPage& page,
                                                               const PelExtract::PelMatrix& m,
                                                               bool sort);

}  // namespace PelPython
