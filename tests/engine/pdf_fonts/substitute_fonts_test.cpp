/*
 * Checks which font files stand in for a font name: shipped URW programs in a folder beside the
 * running binary come first, then a file of the matching family and style in the Windows fonts
 * folder, then arial.ttf and times.ttf as fallbacks for every name. Cases that depend on WINDIR or
 * on the working directory run in child processes, so the changed environment never reaches later
 * tests.
 */
#include "pdf_fonts/substitute_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace PelExtract {
namespace {

// The path add_urw_font_candidates gives for one file name, so expected lists are built where the
// code under test would place the shipped folder.
std::vector<std::string> urw(const std::string& file) {
  std::vector<std::string> paths;
  add_urw_font_candidates(paths, file);
  return paths;
}

// The first list is taken by value and extended as its own copy.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs in a child process, so the environment of the test binary stays as it was.
void expect_candidates_with_windir(const char* windir, const char* name,
                                   const std::vector<std::string>& expected) {
  // The child exits 0 only when the candidate list equals the expected one; the empty pattern
  // accepts any output on stderr.
  EXPECT_EXIT(
      {
        if (windir == nullptr) {
          unsetenv("WINDIR");
        } else {
          setenv("WINDIR", windir, 1);
        }
        std::exit(find_substitute_font_files(name) == expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << name;
}

// The substitute programs are looked for only beside the binary holding the engine (this test
// program here, the module when installed), whatever the working directory is.
TEST(SubstituteFonts, UrwPathIsTheShippedFolderBesideTheBinary) {
  // /proc/self/exe resolves to this test binary, whose folder holds pellura_core.libs/urw.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  const std::string expected = (program.parent_path() / "pellura_core.libs" / "urw" / "X.cff").string();
  EXPECT_EQ(urw("X.cff"), std::vector<std::string>{expected});
  // From the root directory the path must come out the same, so it cannot depend on the working
  // directory.
  EXPECT_EXIT(
      {
        std::filesystem::current_path("/");
        std::exit(urw("X.cff") == std::vector<std::string>{expected} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SubstituteFonts, ShippedHelveticaSubstituteOpens) {
  const std::vector<std::string> candidates = find_substitute_font_files("Helvetica");
  ASSERT_FALSE(candidates.empty());
  // The first candidate for Helvetica must be a real file, so the build has placed the
  // substitutes.
  EXPECT_TRUE(std::filesystem::is_regular_file(candidates.front())) << candidates.front();
}

TEST(SubstituteFonts, CandidatesByFamilyAndStyle) {
  // With WINDIR set to E:\System the fonts folder becomes E:\System\Fonts\.
  const std::string d = "E:\\System\\Fonts\\";
  const std::vector<std::string> fallbacks = {d + "arial.ttf", d + "times.ttf"};
  // A subset prefix and a leading slash are ignored; Arial-BoldMT and ZapfDingbats get no Windows
  // file of their own, and unknown or empty names get only the fallbacks.
  const struct {
    const char* name;
    std::vector<std::string> expected;
  } cases[] = {
      {"Helvetica-BoldOblique",
       concat(concat(urw("NimbusSans-BoldItalic.cff"), {d + "arialbi.ttf"}), fallbacks)},
      {"ABCDEF+Times-Roman",
       concat(concat(urw("NimbusRoman-Regular.cff"), {d + "times.ttf"}), fallbacks)},
      {"Arial-BoldMT", concat(urw("NimbusSans-Bold.cff"), fallbacks)},
      {"Helvetica-Black",
       concat(concat(urw("NimbusSans-Bold.cff"), {d + "arialbd.ttf"}), fallbacks)},
      {"Symbol", concat(concat(urw("StandardSymbolsPS.cff"), {d + "symbol.ttf"}), fallbacks)},
      {"ZapfDingbats", concat(urw("Dingbats.cff"), fallbacks)},
      {"Courier-Oblique",
       concat(concat(urw("NimbusMonoPS-Italic.cff"), {d + "couri.ttf"}), fallbacks)},
      {"/NimbusMonoPS-BoldItalic", concat(urw("NimbusMonoPS-BoldItalic.cff"), fallbacks)},
      {"Calibri", fallbacks},
      {"", fallbacks},
  };
  for (const auto& c : cases) expect_candidates_with_windir("E:\\System", c.name, c.expected);
}

TEST(SubstituteFonts, SystemDirectoryWithoutWindir) {
  // Without WINDIR the folder is C:\Windows\Fonts.
  expect_candidates_with_windir(nullptr, "Calibri",
                                {"C:\\Windows\\Fonts\\arial.ttf", "C:\\Windows\\Fonts\\times.ttf"});
}

}  // namespace
}  // namespace PelExtract
