/*
 * Checks how font files in a folder become font slots in a two-level bucket table, and how the
 * shared font set loads them. The tests below show that the first index is bold and the second is
 * italic. Each test copies fonts into a scratch folder that is removed on exit, and holds a
 * FreeType library for as long as the faces it opens. load_fonts_from_directory fills buckets the
 * caller owns. load_font_set fills the global slot and coverage buckets and the cached folder
 * name, so its test holds insert_mutex and empties all three before its library is released.
 */
#include "insert_text/font_set.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/engine/insert_text/insertion_test_fonts.h"

namespace PelExtract {
namespace {

namespace fs = std::filesystem;

// The name joins the process id with the object's address, so tests running at once, or two
// folders in one test, never share a path.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("pellura_fonts_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  // Copies a built-in font under a chosen file name, so the extension and name the scan sees are
  // whatever the test passes as `as`.
  void copy(const std::string& font, const std::string& as) {
    fs::copy_file(PelTest::builtin_font_path(font), path / as);
  }
};

struct FreeTypeLibrary {
  FT_Library library = nullptr;
  FreeTypeLibrary() { FT_Init_FreeType(&library); }
  ~FreeTypeLibrary() { FT_Done_FreeType(library); }
};

// Total number of slots across every bucket of the table, whatever their style.
size_t slot_count(const FontSlotBuckets& buckets) {
  size_t count = 0;
  for (const auto& row : buckets) {
    for (const auto& bucket : row) count += bucket.size();
  }
  return count;
}

TEST(FontSet, ScanKeepsTtfAndOtfAndSortsStyles) {
  TempDir dir;
  dir.copy("NimbusSans-Regular", "A.TTF");
  dir.copy("NimbusSans-Regular", "b.otf");
  dir.copy("NimbusSans-Regular", "c.ttc");
  dir.copy("NimbusSans-Regular", "d.txt");
  dir.copy("NimbusSans-Regular", "Sans-BoldItalic.ttf");
  dir.copy("NimbusSans-Bold", "x.ttf");
  std::ofstream(dir.path / "empty.ttf").close();
  std::ofstream(dir.path / "junk.otf") << "not a font";
  FreeTypeLibrary freetype;
  FontSlotBuckets buckets;
  // Of the eight files, only the four copies named .ttf or .otf, in any letter case, become slots.
  // The .ttc and .txt copies, the empty file and the text posing as a font are left out without an
  // error.
  load_fonts_from_directory(dir.path.string(), freetype.library, buckets);
  // Three regular copies give only two regular slots, so one regular copy lands elsewhere, and
  // only its Sans-BoldItalic name sets it apart; the bold x.ttf accounts for the one slot in
  // [1][0].
  EXPECT_EQ(buckets[0][0].size(), 2u);
  EXPECT_EQ(buckets[1][1].size(), 1u);
  ASSERT_EQ(buckets[1][0].size(), 1u);
  EXPECT_EQ(slot_count(buckets), 4u);
  const FontSlot& slot = buckets[0][0][0];
  EXPECT_TRUE(slot.coverage.covers('A'));
  // A CJK ideograph the font lacks reads as uncovered, and a code point equal to kFontCoverageSize
  // is also reported as not covered.
  EXPECT_FALSE(slot.coverage.covers(0x4E00));
  EXPECT_FALSE(slot.coverage.covers(kFontCoverageSize));
  EXPECT_EQ(slot.name_key, "nimbussans");
  // A freshly loaded slot has no Type0 object number yet (-1) and is not marked used.
  EXPECT_EQ(slot.type0_object, -1);
  EXPECT_FALSE(slot.used);

  // A link that leads to itself cannot be read; the fonts beside it still can.
  TempDir looped;
  looped.copy("NimbusSans-Regular", "a.otf");
  fs::create_symlink(looped.path / "loop.ttf", looped.path / "loop.ttf");
  FontSlotBuckets beside_loop;
  load_fonts_from_directory(looped.path.string(), freetype.library, beside_loop);
  EXPECT_EQ(slot_count(beside_loop), 1u);

  // A folder that does not exist and a path that names a file both add nothing and throw nothing,
  // and the same buckets take both calls.
  FontSlotBuckets none;
  load_fonts_from_directory((dir.path / "missing").string(), freetype.library, none);
  load_fonts_from_directory((dir.path / "b.otf").string(), freetype.library, none);
  EXPECT_EQ(slot_count(none), 0u);
}

TEST(FontSet, MovedSlotKeepsItsFaceAndResetClearsUsage) {
  FreeTypeLibrary freetype;
  FontSlotBuckets buckets;
  TempDir dir;
  dir.copy("NimbusSans-Regular", "r.otf");
  load_fonts_from_directory(dir.path.string(), freetype.library, buckets);
  ASSERT_EQ(buckets[0][0].size(), 1u);
  // Moving a slot hands over the FreeType face: the source's face becomes null, and the face's
  // stream still reads from the moved slot's own font_data buffer.
  FontSlot moved = std::move(buckets[0][0][0]);
  EXPECT_EQ(buckets[0][0][0].face, nullptr);
  ASSERT_NE(moved.face, nullptr);
  EXPECT_EQ(moved.face->stream->base, moved.font_data.data());
  moved.used = true;
  moved.used_code_points.insert('a');
  moved.glyph_unicodes[3] = {'a'};
  moved.embedded_data = {1, 2, 3};
  moved.resource_name = "/X";
  // reset_slot_usage clears what one document recorded: the used flag, the code points, the glyph
  // mapping and the embedded bytes. The resource name survives.
  reset_slot_usage(moved);
  EXPECT_FALSE(moved.used);
  EXPECT_TRUE(moved.used_code_points.empty() && moved.glyph_unicodes.empty() &&
              moved.embedded_data.empty());
  EXPECT_EQ(moved.resource_name, "/X");
}

// Debian's fonts (fonts-dejavu-core, fonts-dejavu-extra, fonts-noto-color-emoji in the build
// root's package list).
TEST(FontSet, FontsWithoutOutlinesAreLeftOutAndFamiliesAreTheFontsOwn) {
  TempDir dir;
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
  for (const char* name : {"DejaVuSansCondensed.ttf", "DejaVuSans-ExtraLight.ttf",
                           "DejaVuSansMono.ttf"}) {
    fs::copy_file(dejavu / name, dir.path / name);
  }
  fs::copy_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
                dir.path / "NotoColorEmoji.ttf");
  FreeTypeLibrary freetype;
  FontSlotBuckets buckets;
  // The color emoji font adds no slot, leaving three, all in the regular bucket. Each family is
  // the name stored inside the font, so DejaVuSans-ExtraLight.ttf reads as DejaVu Sans Light.
  load_fonts_from_directory(dir.path.string(), freetype.library, buckets);
  std::set<std::string> families;
  for (const FontSlot& slot : buckets[0][0]) families.insert(slot.family);
  EXPECT_EQ(slot_count(buckets), 3u);
  EXPECT_EQ(families, (std::set<std::string>{"DejaVu Sans Condensed", "DejaVu Sans Light",
                                             "DejaVu Sans Mono"}));
}

TEST(FontSet, LoadingFallsBackAndIsCachedPerDirectory) {
  // load_font_set writes the global buckets and cached folder, so the lock keeps other users of
  // that state out for the whole test.
  std::lock_guard<std::mutex> lock(insert_mutex);
  FreeTypeLibrary freetype;
  TempDir dir;
  dir.copy("NimbusSans-Italic", "only.otf");
  ASSERT_TRUE(load_font_set(dir.path.string(), freetype.library));
  // The folder's font, and behind it in each bucket the built-in ones.
  EXPECT_EQ(slot_count(font_slot_buckets), 5u);
  // Bucket [0][1] is italic: the folder's italic font sits first, ahead of the built-in italic.
  ASSERT_EQ(font_slot_buckets[0][1].size(), 2u);
  EXPECT_FALSE(font_slot_buckets[0][1][0].builtin);
  EXPECT_TRUE(font_slot_buckets[0][1][1].builtin);
  EXPECT_TRUE(font_slot_buckets[0][0][0].builtin);
  // Coverage buckets run parallel to slot buckets, one entry per slot.
  EXPECT_EQ(font_coverage_buckets[0][1].size(), 2u);
  // Same directory: kept, even when its files are gone.
  fs::remove(dir.path / "only.otf");
  ASSERT_TRUE(load_font_set(dir.path.string(), freetype.library));
  EXPECT_EQ(slot_count(font_slot_buckets), 5u);
  // A directory that does not exist falls back on the built-in folder and is remembered.
  const std::string missing = (dir.path / "missing").string();
  ASSERT_TRUE(load_font_set(missing, freetype.library));
  EXPECT_EQ(slot_count(font_slot_buckets), 4u);
  EXPECT_EQ(cached_fonts_dir, missing);
  // A name with a NUL is no folder, not the folder before the NUL.
  dir.copy("NimbusSans-Italic", "only.otf");
  const std::string with_nul = dir.path.string() + std::string(1, '\0') + "junk";
  ASSERT_TRUE(load_font_set(with_nul, freetype.library));
  EXPECT_EQ(slot_count(font_slot_buckets), 4u);
  // A folder that cannot be read fails the load and leaves the set and its folder as they were.
  const std::string too_long(8192, 'x');
  // The error escapes as fs::filesystem_error. The checks after it show the built-in set, the
  // matching coverage sizes and the name cached by the NUL case all still in place.
  EXPECT_THROW(load_font_set("/" + too_long, freetype.library), fs::filesystem_error);
  EXPECT_EQ(slot_count(font_slot_buckets), 4u);
  EXPECT_EQ(font_coverage_buckets[0][0].size(), font_slot_buckets[0][0].size());
  EXPECT_EQ(cached_fonts_dir, with_nul);
  // Before any load, even the empty directory is not "already loaded".
  cached_fonts_dir.reset();
  for (auto& row : font_slot_buckets) {
    for (auto& bucket : row) bucket.clear();
  }
  // The cache is optional, so once it is cleared even the empty name loads afresh. Afterwards the
  // cache holds the empty string rather than nothing.
  ASSERT_TRUE(load_font_set("", freetype.library));
  EXPECT_EQ(slot_count(font_slot_buckets), 4u);
  EXPECT_EQ(cached_fonts_dir, std::string());
  // The slots must not outlive this test's FreeType library.
  for (auto& row : font_slot_buckets) {
    for (auto& bucket : row) bucket.clear();
  }
  for (auto& row : font_coverage_buckets) {
    for (auto& bucket : row) bucket.clear();
  }
  cached_fonts_dir.reset();
}

}  // namespace
}  // namespace PelExtract
