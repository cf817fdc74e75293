#include "python_module/reading_order.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "python_module/page_display_matrix.h"

namespace PelPython {

namespace {

// Row key and left edge of a block. Keys that are not numbers sort after every number, so the
// order stays a strict weak order and such blocks end up last.
struct ReadingKey {
  float row = 0.0f;
  float left = 0.0f;
};

ReadingKey reading_key(const PelExtract::PelBlockRecord& block, const PelExtract::PelMatrix& m) {
  const PelBox box = transform_rect_bbox(block.bbox, m);
  ReadingKey key{2.0f * std::round(box[3] * 0.5f), box[0]};
  if (std::isnan(key.row)) key.row = std::numeric_limits<float>::infinity();
  if (std::isnan(key.left)) key.left = std::numeric_limits<float>::infinity();
  return key;
}

bool key_less(const ReadingKey& a, const ReadingKey& b) {
  if (a.row == b.row) return a.left < b.left;
  return a.row < b.row;
}

// Sorts by keys computed once per block rather than in every comparison.
template <typename Element, typename BlockOf>
void sort_by_keys(std::vector<Element>& elements, const PelExtract::PelMatrix& m, BlockOf block_of) {
  if (elements.size() < 2) return;
  std::vector<std::pair<ReadingKey, Element>> keyed;
  keyed.reserve(elements.size());
  for (const Element& e : elements) keyed.emplace_back(reading_key(block_of(e), m), e);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return key_less(a.first, b.first); });
  for (std::size_t i = 0; i < elements.size(); ++i) elements[i] = keyed[i].second;
}

}  // namespace

bool reading_order_less(const PelExtract::PelBlockRecord& a, const PelExtract::PelBlockRecord& b,
                        const PelExtract::PelMatrix& m) {
  return key_less(reading_key(a, m), reading_key(b, m));
}

void sort_reading_order(std::vector<const PelExtract::PelBlockRecord*>& blocks,
                        const PelExtract::PelMatrix& m) {
  sort_by_keys(blocks, m, [](const PelExtract::PelBlockRecord* b) -> const auto& { return *b; });
}

void sort_reading_order(std::vector<IndexedBlock>& blocks, const PelExtract::PelMatrix& m) {
  sort_by_keys(blocks, m, [](const IndexedBlock& b) -> const auto& { return *b.block; });
}

std::vector<const PelExtract::PelBlockRecord*> blocks_in_order(const PelExtract::PelTextPage& page,
                                                               const PelExtract::PelMatrix& m,
                                                               bool sort) {
  std::vector<const PelExtract::PelBlockRecord*> blocks;
  blocks.reserve(page.blocks.size());
  for (const PelExtract::PelBlockRecord& block : page.blocks) blocks.push_back(&block);
  if (sort) sort_reading_order(blocks, m);
  return blocks;
}

}  // namespace PelPython
