#include "insert_text/font_matching.h"

#include <gtest/gtest.h>

namespace PelExtract {
namespace {

TEST(FontMatching, NormalizeFontName) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {
      {"ABCDEF+Arial-BoldMT", "arial"}, {"Helvetica-BoldOblique", "helvetica"},
      {"ArialMT", "arial"},             {"Times New Roman", "timesnewroman"},
      {"AB+Sans", "absans"},            {"Foo-Bold-Italic", "foobold"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_font_name(c.name), c.key) << c.name;
}

// A font set without faces: matching reads only names, coverage and bucket positions.
struct FakeSet {
  FontSlotBuckets slots;
  FontCoverageBuckets coverage;
  FontSetView view{coverage, slots};

  void add(int bold, int italic, const std::string& family, std::vector<uint32_t> covered) {
    FontSlot slot;
    slot.family = family;
    slot.name_key = normalize_font_name(family);
    slot.coverage.assign(kFontCoverageSize, 0);
    for (uint32_t c : covered) slot.coverage[c] = 1;
    coverage[bold][italic].push_back(slot.coverage);
    slots[bold][italic].push_back(std::move(slot));
  }
  FontSlot* at(int bold, int italic, size_t k) { return &slots[bold][italic][k]; }
};

TEST(FontMatching, RulesInOrder) {
  FakeSet set;
  set.add(0, 0, "Arial", {'a', 'b'});
  set.add(1, 0, "Arial Bold", {'a', 'b'});
  set.add(0, 1, "Greek Italic", {0x3B1, 'a'});
  TextInsertItem item;
  item.bold = true;
  item.font_family = "Arial";
  // Rule 2: the requested bucket first; "arialbold" contains "arial".
  EXPECT_EQ(resolve_font_slot(set.view, item, {'a'}), set.at(1, 0, 0));
  // Rule 3: no family match, first covering slot of the requested style, then the others.
  item.font_family = "Nothing";
  item.bold = false;
  item.italic = true;
  EXPECT_EQ(resolve_font_slot(set.view, item, {0x3B1}), set.at(0, 1, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {'b'}), set.at(0, 0, 0));
  // Rule 4: most covered, then name, then style.
  item.font_family = "";
  item.italic = false;
  EXPECT_EQ(resolve_font_slot(set.view, item, {'a', 0x3B1, 'z'}), set.at(0, 1, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {'a', 0x110000}), set.at(0, 0, 0));
  // Rules 5 and 6: nothing covers.
  item.font_family = "Greek";
  EXPECT_EQ(resolve_font_slot(set.view, item, {'q'}), set.at(0, 1, 0));
  item.font_family = "";
  EXPECT_EQ(resolve_font_slot(set.view, item, {'q'}), set.at(0, 0, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {}), nullptr);
  FakeSet empty;
  EXPECT_EQ(resolve_font_slot(empty.view, item, {'a'}), nullptr);
}

TEST(FontMatching, RecordingResolverCollectsCodePoints) {
  FakeSet set;
  set.add(0, 0, "Sans", {'a', 'b', 'c'});
  TextInsertItem item;
  std::set<FontSlot*> used;
  FontSlotResolver resolver = recording_slot_resolver(set.view, item, used);
  resolver({'a', 'b'});
  resolver({'b', 'c'});
  FontSlot* slot = set.at(0, 0, 0);
  EXPECT_TRUE(slot->used);
  EXPECT_EQ(slot->used_code_points, (std::unordered_set<uint32_t>{'a', 'b', 'c'}));
  EXPECT_EQ(used, (std::set<FontSlot*>{slot}));
  EXPECT_EQ(plain_slot_resolver(set.view, item)({'a'}), slot);
}

}  // namespace
}  // namespace PelExtract
