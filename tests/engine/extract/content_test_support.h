#pragma once
// Runs content byte strings against in-memory font, colour-space, form and image maps and reads
// back every character the builder received.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/content_interpreter.h"
#include "extract/text_page_builder.h"

namespace PelExtract::testing {

// The page's maps are the fixture's own fields, set by each test.
struct ContentFixture : PelResourceMaps {
  std::shared_ptr<FormXObjectMap> forms = std::make_shared<FormXObjectMap>();
  ImageXObjectMap images;
  PelTextPageBuilder builder;
  std::optional<PelBox> page_rect;
  int64_t forms_entered = 0;
  int64_t operators_run = 0;
  int64_t content_bytes_read = 0;

  ContentFixture() {
    // Every add_char is kept as it came: no merging, no generated spaces, no expansion.
    builder.merge_duplicates = false;
    builder.no_generated_spaces = true;
    builder.preserve_ligatures = true;
    builder.preserve_whitespace = true;
  }

  // Font `name`: widths in em by code (key -1: the default width), an optional Unicode map.
  void add_font(const std::string& name, CodeWidthMap width_map,
                CodeToUnicodeMap unicode_map = {}) {
    widths[name] = std::make_shared<const CodeWidthMap>(std::move(width_map));
    if (!unicode_map.empty()) {
      unicode_maps[name] = std::make_shared<const CodeToUnicodeMap>(std::move(unicode_map));
    }
  }

  PelContentMaps maps() const { return {*this, forms.get()}; }

  // Runs the content as a page and returns every character record in the builder's order.
  std::vector<PelCharRecord> run(std::string_view content) {
    builder.reset(1000.0f, 1000.0f);
    const std::vector<uint8_t> bytes(content.begin(), content.end());
    PelContentPage page{builder, &images, false};
    PelContentStart start;
    start.page_rect = page_rect;
    interpret_content_stream(bytes, page, maps(), start);
    forms_entered = page.forms_entered;
    operators_run = page.operators_run;
    content_bytes_read = page.content_bytes_read;
    std::vector<PelCharRecord> chars;
    for (const PelBlockRecord& block : builder.blocks) {
      for (const PelLineRecord& line : block.lines) {
        for (const PelCharRecord& c : line.chars) {
          if (!c.generated_space) chars.push_back(c);
        }
      }
    }
    return chars;
  }

  std::u32string text(std::string_view content) {
    std::u32string out;
    for (const PelCharRecord& c : run(content)) out.push_back(static_cast<char32_t>(c.code_point));
    return out;
  }
};

// A form whose content is `content`, drawn with `matrix`.
inline PelFormXObject make_form(std::string_view content,
                                std::shared_ptr<const FormXObjectMap> nested = nullptr) {
  PelFormXObject form;
  form.content = std::make_shared<const std::vector<uint8_t>>(content.begin(), content.end());
  form.forms = std::move(nested);
  return form;
}

}  // namespace PelExtract::testing
