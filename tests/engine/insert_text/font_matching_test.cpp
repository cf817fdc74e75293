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

  void add(int bold, int italic, const std::string& family, std::vector<uint32_t> covered,
           bool builtin = false) {
    FontSlot slot;
    slot.builtin = builtin;
    slot.family = family;
    slot.name_key = normalize_font_name(family);
    for (uint32_t c : covered) slot.coverage.set(c, true);
    coverage[bold][italic].push_back(slot.coverage);
    slots[bold][italic].push_back(std::move(slot));
  }
  FontSlot* at(int bold, int italic, size_t k) { return &slots[bold][italic][k]; }
};

TEST(FontMatching, RulesInOrder) {
  FakeSet set;
  set.add(0, 0, "Arial", {'a', 'b'});
  set.add(1, 0, "Arial Bold", {'a', 'b'});
  set.add(0, 1, "Greek Italic", {0x3B1, 'a', 0x301});
  TextInsertItem item;
  item.bold = true;
  item.font_family = "Arial";
  // Rule 2: the exact name before one that contains it, whatever the style.
  EXPECT_EQ(resolve_font_slot(set.view, item, {'a'}), set.at(0, 0, 0));
  item.font_family = "Arial Bold";
  EXPECT_EQ(resolve_font_slot(set.view, item, {'a'}), set.at(1, 0, 0));
  // Rule 3: no family match, first covering slot of the requested style, then the others.
  item.font_family = "Nothing";
  item.bold = false;
  item.italic = true;
  EXPECT_EQ(resolve_font_slot(set.view, item, {0x3B1}), set.at(0, 1, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {'b'}), set.at(0, 0, 0));
  // Rule 4: most covered among the slots that have the first code point, then name, then style.
  item.font_family = "";
  item.italic = false;
  EXPECT_EQ(resolve_font_slot(set.view, item, {'a', 0x301, 0x308}), set.at(0, 1, 0));
  // A longer text stands for its first character with its marks.
  EXPECT_EQ(resolve_font_slot(set.view, item, {'a', 0x110000}), set.at(0, 0, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {'b', 0x3B1, 0x3B1}), set.at(0, 0, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {0x3B1, 'b'}), set.at(0, 1, 0));
  // Nothing has the first one: most covered of all.
  EXPECT_EQ(resolve_font_slot(set.view, item, {'z', 0x301, 0x308}), set.at(0, 1, 0));
  // Rules 5 and 6: nothing covers.
  item.font_family = "Greek";
  EXPECT_EQ(resolve_font_slot(set.view, item, {'q'}), set.at(0, 1, 0));
  item.font_family = "";
  EXPECT_EQ(resolve_font_slot(set.view, item, {'q'}), set.at(0, 0, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {}), nullptr);
  FakeSet empty;
  EXPECT_EQ(resolve_font_slot(empty.view, item, {'a'}), nullptr);
}

// Within the covering slots that match the family, the exact family wins over one whose name only
// contains the one asked (or is contained in it), and among equal names the style decides.
TEST(FontMatching, ExactFamilyBeforeContainingOnes) {
  FakeSet set;
  const std::vector<uint32_t> latin = {'a', 'b', 0x301};
  set.add(0, 0, "DejaVu Sans Light", latin);
  set.add(0, 0, "DejaVu Sans", latin);
  set.add(0, 0, "DejaVu Sans Condensed", latin);
  set.add(0, 0, "DejaVu Sans Mono", latin);
  set.add(0, 0, "DejaVu Serif", latin);
  set.add(0, 0, "DejaVu Serif Condensed", latin);
  set.add(1, 0, "DejaVu Sans", latin);
  set.add(1, 0, "DejaVu Sans Mono", {'a'});
  TextInsertItem item;
  const struct {
    const char* family;
    bool bold;
    std::vector<uint32_t> cluster;
    FontSlot* chosen;
  } cases[] = {
      {"DejaVu Sans Mono", false, latin, set.at(0, 0, 3)},
      {"DejaVu Serif Condensed", false, latin, set.at(0, 0, 5)},
      {"DejaVu Sans", false, latin, set.at(0, 0, 1)},
      {"DejaVu Sans", true, latin, set.at(1, 0, 0)},
      {"DejaVu Sans Mono", true, {'a'}, set.at(1, 0, 1)},
      // The bold Mono lacks the accent: the regular one, drawn bold by the page.
      {"DejaVu Sans Mono", true, {'a', 0x301}, set.at(0, 0, 3)},
  };
  for (const auto& c : cases) {
    item.font_family = c.family;
    item.bold = c.bold;
    EXPECT_EQ(resolve_font_slot(set.view, item, c.cluster), c.chosen) << c.family << c.bold;
  }
}

// The fonts of the caller's folder come first; a built-in font draws what none of them covers.
TEST(FontMatching, BuiltinFontsDrawWhatTheFolderLacks) {
  FakeSet set;
  set.add(0, 0, "Noto Sans Hebrew", {0x5E9, 0x5DC, ' ', '4'});
  set.add(0, 0, "Nimbus Sans", {'H', 'i', ' ', '4', 0x5E9}, true);
  set.add(1, 0, "Nimbus Sans", {'H', 'i', ' ', '4'}, true);
  TextInsertItem item;
  EXPECT_EQ(resolve_font_slot(set.view, item, {'H', 'i', ' '}), set.at(0, 0, 1));
  EXPECT_EQ(resolve_font_slot(set.view, item, {0x5E9, ' ', '4'}), set.at(0, 0, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {' ', '4'}), set.at(0, 0, 0));
  // The folder's regular font before a built-in one of the style asked.
  item.bold = true;
  EXPECT_EQ(resolve_font_slot(set.view, item, {0x5E9}), set.at(0, 0, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {'H', 'i'}), set.at(1, 0, 0));
  // Covered by nobody as a whole: the folder's font when it has the first code point.
  item.bold = false;
  EXPECT_EQ(resolve_font_slot(set.view, item, {0x5E9, 0x5DC, 'H'}), set.at(0, 0, 0));
  EXPECT_EQ(resolve_font_slot(set.view, item, {'H', 0x5DC}), set.at(0, 0, 1));
  // A built-in family named draws what it has before the folder's fonts.
  item.font_family = "Nimbus Sans";
  EXPECT_EQ(resolve_font_slot(set.view, item, {0x5E9}), set.at(0, 0, 1));
  EXPECT_EQ(resolve_font_slot(set.view, item, {0x5DC}), set.at(0, 0, 0));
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
