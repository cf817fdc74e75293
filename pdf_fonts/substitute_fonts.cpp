/*
 * Lists candidate file paths for a substitute of a base font. The base-14 family name is matched
 * against keyword rows, and the first matching row gives four styled files. A style index, chosen
 * from bold and italic words in the name, selects one of them. Candidates come in order: the
 * shipped URW file, then a matching system file, then arial.ttf and times.ttf as last resorts. The
 * paths are only built here and are not checked for existence.
 */
#include "pdf_fonts/substitute_fonts.h"

#include <array>
#include <cstdlib>

#include "pdf_fonts/base14_metrics.h"
#include "pdf_fonts/shipped_fonts.h"

namespace PelExtract {
namespace {

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

template <typename Words>
bool contains_any(std::string_view text, const Words& words) {
  for (std::string_view word : words) {
    // Empty slots must be skipped: find("") matches at position 0, so an unused key would match
    // every name.
    if (!word.empty() && contains(text, word)) return true;
  }
  return false;
}

struct StyledFiles {
  std::array<std::string_view, 3> keys;  // unused slots empty
  std::array<std::string_view, 4> files;  // regular, bold, italic, bold italic
};

// Rows are tried in this order and the first whose key occurs in the name wins.
const std::array<StyledFiles, 5> kUrwFiles = {{
    {{"symbol", "standardsymbols"},
     {"StandardSymbolsPS.cff", "StandardSymbolsPS.cff", "StandardSymbolsPS.cff",
      "StandardSymbolsPS.cff"}},
    {{"zapfdingbats", "dingbats"},
     {"Dingbats.cff", "Dingbats.cff", "Dingbats.cff", "Dingbats.cff"}},
    {{"courier", "nimbusmono"},
     {"NimbusMonoPS-Regular.cff", "NimbusMonoPS-Bold.cff", "NimbusMonoPS-Italic.cff",
      "NimbusMonoPS-BoldItalic.cff"}},
    {{"times", "nimbusroman"},
     {"NimbusRoman-Regular.cff", "NimbusRoman-Bold.cff", "NimbusRoman-Italic.cff",
      "NimbusRoman-BoldItalic.cff"}},
    {{"helvetica", "arial", "nimbussans"},
     {"NimbusSans-Regular.cff", "NimbusSans-Bold.cff", "NimbusSans-Italic.cff",
      "NimbusSans-BoldItalic.cff"}},
}};

const std::array<StyledFiles, 4> kSystemFiles = {{
    {{"helvetica"}, {"arial.ttf", "arialbd.ttf", "ariali.ttf", "arialbi.ttf"}},
    {{"times"}, {"times.ttf", "timesbd.ttf", "timesi.ttf", "timesbi.ttf"}},
    {{"courier"}, {"cour.ttf", "courbd.ttf", "couri.ttf", "courbi.ttf"}},
    {{"symbol"}, {"symbol.ttf", "symbol.ttf", "symbol.ttf", "symbol.ttf"}},
}};

std::string system_font_directory() {
  // Without WINDIR the default Windows folder is used; parts are joined with backslashes on any
  // platform.
  const char* windir = std::getenv("WINDIR");
  if (windir == nullptr) return "C:\\Windows\\Fonts\\";
  return std::string(windir) + "\\Fonts\\";
}

}  // namespace

void add_urw_font_candidates(std::vector<std::string>& candidates, std::string_view file) {
  std::string path = shipped_substitute_font_directory();
  // With no shipped folder, no URW candidate is added at all.
  if (path.empty()) return;
  path += file;
  candidates.push_back(std::move(path));
}

void add_system_font_candidate(std::vector<std::string>& candidates, std::string_view directory,
                               std::string_view file) {
  std::string path(directory);
  path += file;
  candidates.push_back(std::move(path));
}

namespace {

// 0 regular, 1 bold, 2 italic, 3 bold italic.
size_t style_index(std::string_view family_name) {
  // "-bd" and "bdmt" catch abbreviated bold names. For example, "times-bolditalic" holds "bold"
  // and "italic", giving 1 + 2 = 3, the bold italic file.
  constexpr std::array<std::string_view, 7> kBoldWords = {"bold", "black", "heavy", "demi",
                                                          "semibold", "-bd", "bdmt"};
  constexpr std::array<std::string_view, 2> kItalicWords = {"italic", "oblique"};
  const bool bold = contains_any(family_name, kBoldWords);
  const bool italic = contains_any(family_name, kItalicWords);
  return (bold ? 1 : 0) + (italic ? 2 : 0);
}

}  // namespace

std::vector<std::string> find_urw_substitute_files(std::string_view base_font_name) {
  const std::string name = base14_family_name(base_font_name);
  std::vector<std::string> candidates;
  for (const StyledFiles& row : kUrwFiles) {
    if (contains_any(name, row.keys)) {
      add_urw_font_candidates(candidates, row.files[style_index(name)]);
      // Only the first matching row contributes, so at most one URW file is added per name.
      break;
    }
  }
  return candidates;
}

std::vector<std::string> find_substitute_font_files(std::string_view base_font_name) {
  const std::string name = base14_family_name(base_font_name);
  const size_t style = style_index(name);
  std::vector<std::string> candidates = find_urw_substitute_files(base_font_name);
  const std::string directory = system_font_directory();
  for (const StyledFiles& row : kSystemFiles) {
    if (contains_any(name, row.keys)) {
      add_system_font_candidate(candidates, directory, row.files[style]);
      break;
    }
  }
  // These are appended even after a matching row, so a regular Helvetica name ends up listing
  // arial.ttf twice.
  add_system_font_candidate(candidates, directory, "arial.ttf");
  add_system_font_candidate(candidates, directory, "times.ttf");
  return candidates;
}

}  // namespace PelExtract
