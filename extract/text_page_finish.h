#pragma once
// Finishing a text page (PelTextPageBuilder::finish) and its plain text.

#include <cstddef>
#include <string>
#include <vector>

#include "extract/text_page.h"
#include "extract/text_page_builder.h"

namespace PelExtract {

// What store_bidi_level needs to map a fragment back to the line's characters.
struct PelBidiLevelContext {
  const char32_t* text = nullptr;
  std::vector<PelCharRecord>* chars = nullptr;
};

// Fragment callback of bidi_fragment_text: gives each character of the fragment its level.
void store_bidi_level(const char32_t* run, std::size_t length, int level, int script,
                      void* context);

// All characters of all blocks as UTF-8 in stored order, newlines between lines and blocks,
// hyphens that join lines removed.
std::string page_text_to_utf8(const PelTextPage& page);

}  // namespace PelExtract
