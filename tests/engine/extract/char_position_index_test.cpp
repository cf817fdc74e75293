#include "extract/char_position_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

struct Point {
  std::uint64_t key;
  float x;
  float y;
};

// Entry numbers within `tolerance` of each query, with the query's own key.
std::vector<std::vector<std::uint32_t>> near_entries(PelCharPositionIndex& index, const std::vector<Point>& points,
                                                     const std::vector<Point>& queries, float tolerance) {
  for (const Point& p : points) index.add(p.key, p.x, p.y);
  std::vector<std::vector<std::uint32_t>> found;
  for (const Point& q : queries) {
    std::vector<std::uint32_t>& hits = found.emplace_back();
    index.visit_near(q.key, q.x, q.y, tolerance, [&](std::uint32_t entry) {
      const PelCharPositionIndex::Entry& e = index.entries[entry];
      if (e.key == q.key && std::abs(e.x - q.x) < tolerance && std::abs(e.y - q.y) < tolerance) hits.push_back(entry);
      return PelIndexVisit::next;
    });
  }
  return found;
}

TEST(CharPositionIndex, AClearedIndexAnswersAsAFreshOne) {
  // A page with many characters and three query tolerances, then a smaller page with another
  // tolerance: the second page reuses the first page's grid memory.
  std::vector<Point> first;
  for (int i = 0; i < 3000; ++i) first.push_back({std::uint64_t(65 + i % 26), float(i % 100) * 5.5f, float(i / 100) * 12.0f});
  const std::vector<Point> first_queries = {{65, 0.2f, 0.1f}, {66, 5.6f, 0.0f}, {90, 137.4f, 0.0f}, {65, 300.0f, 300.0f}};
  std::vector<Point> second = {{65, 10, 10}, {65, 10.3f, 10}, {66, 10, 10}, {65, 500, 500}};
  const std::vector<Point> second_queries = {{65, 10.1f, 10}, {66, 10, 10.2f}, {65, 499.9f, 500}, {67, 10, 10}};

  PelCharPositionIndex reused;
  for (float tolerance : {0.5f, 3.0f, 40.0f}) {
    PelCharPositionIndex fresh;
    EXPECT_EQ(near_entries(reused, first, first_queries, tolerance), near_entries(fresh, first, first_queries, tolerance));
    reused.clear();
  }
  PelCharPositionIndex fresh;
  const auto expected = near_entries(fresh, second, second_queries, 1.0f);
  EXPECT_EQ(near_entries(reused, second, second_queries, 1.0f), expected);
  EXPECT_EQ(expected, (std::vector<std::vector<std::uint32_t>>{{0, 1}, {2}, {3}, {}}));
}

TEST(CharPositionIndex, QueriesOfMixedSizesFindWhatAFullScanFinds) {
  // Tolerances that alternate between text sizes make grids, retire finer ones for coarser ones
  // and serve repeated sizes from the grid chosen before; an entry named as known must not change
  // what a query finds, whether the query is at that entry or elsewhere.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(0.0f, 200.0f);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  PelCharPositionIndex index;
  std::vector<Point> points;
  const float tolerances[] = {0.2f, 0.2f, 1.1f, 0.2f, 0.45f, 3.0f, 1.1f, 0.2f, 0.7f};
  for (int round = 0; round < 400; ++round) {
    Point p{std::uint64_t(random() % 5), coordinate(random), coordinate(random)};
    if (round % 3 == 1) p = {points.back().key, points.back().x + jitter(random), points.back().y + jitter(random)};
    if (round == 50) p.x = std::numeric_limits<float>::quiet_NaN();
    points.push_back(p);
    index.add(p.key, p.x, p.y);
    const float tolerance = tolerances[round % std::size(tolerances)];
    const std::uint32_t own = std::uint32_t(points.size() - 1);
    for (std::uint32_t known : {PelCharPositionIndex::kNone, own, std::uint32_t(random() % points.size())}) {
      std::vector<std::uint32_t> hits;
      index.visit_near(p.key, p.x, p.y, tolerance, [&](std::uint32_t entry) {
        const PelCharPositionIndex::Entry& e = index.entries[entry];
        if (std::abs(e.x - p.x) < tolerance && std::abs(e.y - p.y) < tolerance) hits.push_back(entry);
        return PelIndexVisit::next;
      }, known);
      std::vector<std::uint32_t> expected;
      for (std::uint32_t n = 0; n < points.size() && std::isfinite(p.x); ++n) {
        if (points[n].key == p.key && std::abs(points[n].x - p.x) < tolerance &&
            std::abs(points[n].y - p.y) < tolerance) {
          expected.push_back(n);
        }
      }
      std::sort(hits.begin(), hits.end());
      ASSERT_EQ(hits, expected) << "round " << round << " known " << known;
    }
  }
}

}  // namespace
}  // namespace PelExtract
