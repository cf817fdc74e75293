// Font files to open in place of a font that embeds no program: the URW substitute of a standard
// 14 font shipped beside the module, then Windows system fonts. Touches no file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace PelExtract {

// Candidate paths in the order to try; always ends with the two system fallbacks.
std::vector<std::string> find_substitute_font_files(std::string_view base_font_name);

// The shipped URW program of the standard 14 font the name belongs to, in its style; empty for
// a name of no standard family.
std::vector<std::string> find_urw_substitute_files(std::string_view base_font_name);

// Appends "<shipped folder>/urw/<file>" (nothing when the module's folder is unknown).
void add_urw_font_candidates(std::vector<std::string>& candidates, std::string_view file);

void add_system_font_candidate(std::vector<std::string>& candidates, std::string_view directory,
                               std::string_view file);

}  // namespace PelExtract
