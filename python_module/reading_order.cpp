#include "python_module/reading_order.h"

#include <algorithm>
#include <array>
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

constexpr int kQuarterTurns = 4;
constexpr std::size_t kTurnedMajority = 2;

// The quarter turn (0 to 3, clockwise in display space) in which a direction runs, 0 for a zero
// or not-a-number one.
int quarter_of(const PelPoint& d) {
  const float ax = std::fabs(d[0]);
  const float ay = std::fabs(d[1]);
  if (!(ax > 0.0f || ay > 0.0f)) return 0;
  if (ax >= ay) return d[0] > 0.0f ? 0 : 2;
  return d[1] > 0.0f ? 1 : 3;
}

// The display matrix turned so that most of the blocks' text runs left to right: a page turned
// by /Rotate, or drawn turned, reads in the order of the same page upright. A turned quarter wins
// only with more than twice the upright text's characters: a figure's many turned labels leave
// the page's upright paragraphs in their order.
template <typename Element, typename BlockOf>
PelExtract::PelMatrix reading_frame(const std::vector<Element>& elements,
                                    const PelExtract::PelMatrix& m, BlockOf block_of) {
  std::array<std::size_t, kQuarterTurns> chars{};
  for (const Element& e : elements) {
    for (const PelExtract::PelLineRecord& line : block_of(e).lines) {
      const int quarter = quarter_of(transform_direction(line.dir, m));
      chars[static_cast<std::size_t>(quarter)] += line.chars.size();
    }
  }
  const auto quarter =
      static_cast<std::size_t>(std::max_element(chars.begin(), chars.end()) - chars.begin());
  if (quarter == 0 || chars[quarter] <= kTurnedMajority * chars[0]) return m;
  // Unit vectors of the quarter's reading direction (ux, uy) and its next line (-uy, ux): the
  // frame's x and y.
  constexpr float kCos[kQuarterTurns] = {1.0f, 0.0f, -1.0f, 0.0f};
  constexpr float kSin[kQuarterTurns] = {0.0f, 1.0f, 0.0f, -1.0f};
  const float ux = kCos[quarter];
  const float uy = kSin[quarter];
  auto turn = [&](float x, float y) { return PelPoint{ux * x + uy * y, -uy * x + ux * y}; };
  const PelPoint column0 = turn(m[0], m[1]);
  const PelPoint column1 = turn(m[2], m[3]);
  const PelPoint origin = turn(m[4], m[5]);
  return {column0[0], column0[1], column1[0], column1[1], origin[0], origin[1]};
}

// Sorts by keys computed once per block rather than in every comparison.
template <typename Element, typename BlockOf>
void sort_by_keys(std::vector<Element>& elements, const PelExtract::PelMatrix& display,
                  BlockOf block_of) {
  if (elements.size() < 2) return;
  const PelExtract::PelMatrix m = reading_frame(elements, display, block_of);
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
