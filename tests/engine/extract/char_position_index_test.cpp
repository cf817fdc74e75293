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
  std::uint32_t key;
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
  for (int i = 0; i < 3000; ++i) first.push_back({std::uint32_t(65 + i % 26), float(i % 100) * 5.5f, float(i / 100) * 12.0f});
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
    Point p{std::uint32_t(random() % 5), coordinate(random), coordinate(random)};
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

TEST(CharPositionIndex, ForgottenEntriesLeaveTheOthersInOrder) {
  // Cells of one entry and cells of many (glyphs drawn at one origin over and over, others on a
  // cell border), entries forgotten first, in the middle and last, while the table grows: every
  // later query sees the entries left, in ascending order within a cell, and none forgotten.
  std::mt19937 random(11);
  PelCharPositionIndex index;
  std::vector<Point> points;
  std::vector<bool> forgotten;
  const float tolerance = 1.0f;  // cells of 4 units: 8.0 lies on a border
  for (int round = 0; round < 3000; ++round) {
    Point p{std::uint32_t(random() % 3), 8.0f, 8.0f};
    if (round % 4 == 1) p.x = 8.0f - 0.5f * float(random() % 3);
    if (round % 4 == 2) p = {p.key, float(random() % 64), float(random() % 64)};
    points.push_back(p);
    forgotten.push_back(false);
    index.add(p.key, p.x, p.y, std::uint32_t(round));
    const Point& q = points[random() % points.size()];
    std::vector<std::uint32_t> seen;
    std::uint32_t last_in_cell = PelCharPositionIndex::kNone;  // the entry visited last
    index.visit_near(q.key, q.x, q.y, tolerance, [&](std::uint32_t entry, const PelCharPositionIndex::Node& node) {
      EXPECT_EQ(node.tag, entry);
      EXPECT_EQ(node.x, points[entry].x);
      EXPECT_EQ(node.y, points[entry].y);
      EXPECT_FALSE(forgotten[entry]) << entry;
      // Going back in number means going on to another cell.
      if (last_in_cell != PelCharPositionIndex::kNone && entry <= last_in_cell) {
        const Point& last = points[last_in_cell];
        EXPECT_TRUE(std::floor(last.x / 4) != std::floor(node.x / 4) || std::floor(last.y / 4) != std::floor(node.y / 4));
      }
      last_in_cell = entry;
      if (!(std::abs(node.x - q.x) < tolerance && std::abs(node.y - q.y) < tolerance)) return PelIndexVisit::next;
      seen.push_back(entry);
      // Forget about one in three of those found: the first of a cell as often as a later one.
      if (random() % 3 == 0) {
        forgotten[entry] = true;
        return PelIndexVisit::forget;
      }
      return PelIndexVisit::next;
    });
    std::vector<std::uint32_t> expected;
    for (std::uint32_t n = 0; n < points.size(); ++n) {
      const bool gone_now = forgotten[n] && std::find(seen.begin(), seen.end(), n) != seen.end();
      if ((!forgotten[n] || gone_now) && points[n].key == q.key && std::abs(points[n].x - q.x) < tolerance &&
          std::abs(points[n].y - q.y) < tolerance) {
        expected.push_back(n);
      }
    }
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace PelExtract
