#include "pdf_fonts/dense_code_tables.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

// What text showing reads from the maps alone: a code's width (its own, else the default) and
// its Unicode entry.
bool map_width(const CodeWidthMap& map, std::int32_t code, float& width) {
  auto it = map.find(code);
  if (it == map.end()) it = map.find(kDefaultWidthKey);
  if (it == map.end()) return false;
  width = it->second;
  return true;
}

const std::vector<std::int32_t>* map_unicode(const CodeToUnicodeMap& map, std::int32_t code) {
  const auto it = map.find(code);
  return it == map.end() ? nullptr : &it->second;
}

// Every code the tables decide is decided as the maps decide it; codes they leave go to the maps.
void expect_maps_answers(const PelDenseCodes& dense, const CodeWidthMap& widths,
                         const CodeToUnicodeMap& unicode, std::int32_t code) {
  float width = -1.0f;
  if (dense_width(&dense, code, width)) {
    float expected = -2.0f;
    ASSERT_TRUE(map_width(widths, code, expected)) << code;
    EXPECT_EQ(width, expected) << code;
  }
  const std::vector<std::int32_t>* mapping = nullptr;
  if (dense_unicode(&dense, code, mapping)) {
    EXPECT_EQ(mapping, map_unicode(unicode, code)) << code;
  }
}

TEST(DenseCodeTables, AnswerAsTheMapsForEveryCode) {
  std::mt19937 random(4);
  for (const std::int32_t spread : {1, 20, 60}) {
    auto widths = std::make_shared<CodeWidthMap>();
    auto unicode = std::make_shared<CodeToUnicodeMap>();
    for (int i = 0; i < 200; ++i) {
      const auto code = static_cast<std::int32_t>(3 + random() % (200 * spread));
      if (random() % 3 != 0) (*widths)[code] = float(random() % 1000) / 1000.0f;
      if (random() % 3 != 0) (*unicode)[code] = {std::int32_t(0x41 + i % 26)};
    }
    if (spread != 20) (*widths)[kDefaultWidthKey] = 0.5f;
    (*widths)[kItalicWidthKey] = 1.0f;
    const auto dense = make_dense_codes(widths, unicode);
    ASSERT_NE(dense, nullptr) << spread;
    for (std::int32_t code = -3; code < 200 * spread + 10; ++code) {
      expect_maps_answers(*dense, *widths, *unicode, code);
    }
    // A code the tables leave, far outside them, and one that wraps around.
    expect_maps_answers(*dense, *widths, *unicode, 1 << 30);
    expect_maps_answers(*dense, *widths, *unicode, std::numeric_limits<std::int32_t>::min());
  }
}

TEST(DenseCodeTables, FontsThatSuitNoTable) {
  auto sparse = std::make_shared<CodeWidthMap>(CodeWidthMap{{1, 0.5f}, {60000, 0.5f}});
  EXPECT_EQ(make_dense_codes(sparse, nullptr), nullptr);
  EXPECT_EQ(make_dense_codes(nullptr, nullptr), nullptr);
  auto markers_only = std::make_shared<CodeWidthMap>(CodeWidthMap{{kDefaultWidthKey, 0.5f}});
  EXPECT_EQ(make_dense_codes(markers_only, nullptr), nullptr);
  // A NaN width cannot be told from an unlisted one: the widths stay with the map, the Unicode
  // entries go into the table.
  auto with_nan = std::make_shared<CodeWidthMap>(
      CodeWidthMap{{65, std::numeric_limits<float>::quiet_NaN()}, {66, 0.5f}});
  auto unicode = std::make_shared<CodeToUnicodeMap>(CodeToUnicodeMap{{65, {0x41}}});
  const auto dense = make_dense_codes(with_nan, unicode);
  ASSERT_NE(dense, nullptr);
  float width = 0.0f;
  EXPECT_FALSE(dense_width(dense.get(), 66, width));
  const std::vector<std::int32_t>* mapping = nullptr;
  EXPECT_TRUE(dense_unicode(dense.get(), 66, mapping));
  EXPECT_EQ(mapping, nullptr);
  EXPECT_TRUE(dense_unicode(dense.get(), 65, mapping));
  EXPECT_EQ(mapping, &unicode->at(65));
}

}  // namespace
}  // namespace PelExtract
