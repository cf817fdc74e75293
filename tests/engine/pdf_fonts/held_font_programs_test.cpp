#include "pdf_fonts/held_font_programs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf_fonts/font_descriptor.h"
#include "pdf_fonts/freetype_measure.h"
#include "pdf_fonts/page_font_collection.h"
#include "pdf_fonts/page_font_widths.h"
#include "pdf_fonts/page_unicode_maps.h"
#include "tests/engine/pdf_fonts/font_test_document.h"

namespace PelExtract {
namespace {

using PelFontTest::open_producer_file;

TEST(HeldFontPrograms, HeldOnlyInsideACollectionTakenOnceDroppedAtItsEnd) {
  const std::vector<std::uint8_t> program = {1, 2, 3};
  hold_font_program(7, program);
  EXPECT_FALSE(take_held_font_program(7));  // no collection open
  {
    const PelFontProgramHolding outer;
    hold_font_program(7, program);
    hold_font_program(8, {});  // nothing to keep
    {
      const PelFontProgramHolding inner;
      hold_font_program(9, program);
    }
    // The inner collection joined the outer one: its program is still held.
    EXPECT_EQ(take_held_font_program(9), program);
    EXPECT_EQ(take_held_font_program(7), program);
    EXPECT_FALSE(take_held_font_program(7));
    EXPECT_FALSE(take_held_font_program(8));
    hold_font_program(10, program);
  }
  EXPECT_FALSE(take_held_font_program(10));
}

int32_t program_number(std::string_view descriptor) {
  for (std::string_view key : {"/FontFile2", "/FontFile", "/FontFile3"}) {
    if (const int32_t number = reference_of_key(descriptor, key); number > 0) return number;
  }
  return 0;
}

// The encoding collector holds each Type 1 program it decodes for its built-in encoding (a
// TrueType program has none); the width collector that follows takes it instead of decoding
// again, and measures what a document without holding measures.
void expect_shared_programs_measure_alike(const std::string& file, bool programs_held) {
  const auto shared = open_producer_file(file);
  const auto alone = open_producer_file(file);
  ASSERT_GE(shared->page_count(), 1u);
  const auto fonts = collect_page_font_object_numbers(*shared, 0);
  ASSERT_FALSE(fonts.empty()) << file;
  FontWidthMaps shared_widths;
  {
    const PelFontProgramHolding holding;
    collect_page_font_unicode_maps(*shared, 0);
    for (const auto& [name, number] : fonts) {
      std::string descriptor;
      ASSERT_TRUE(find_font_descriptor(*shared, shared->load_object(number), descriptor)) << file << " " << name;
      const int32_t program = program_number(descriptor);
      std::optional<std::vector<std::uint8_t>> held = take_held_font_program(program);
      ASSERT_EQ(held.has_value(), programs_held) << file << " " << name;
      if (!held) continue;
      EXPECT_EQ(*held, read_embedded_font_program(*alone, descriptor)) << file << " " << name;
      hold_font_program(program, *held);  // for the width collector below
    }
    shared_widths = collect_page_font_widths(*shared, 0);
  }
  const FontWidthMaps alone_widths = collect_page_font_widths(*alone, 0);
  ASSERT_EQ(shared_widths.size(), alone_widths.size()) << file;
  for (const auto& [name, widths] : alone_widths) {
    ASSERT_TRUE(shared_widths.count(name)) << file << " " << name;
    EXPECT_EQ(*shared_widths.at(name), *widths) << file << " " << name;
  }
}

TEST(HeldFontPrograms, PdflatexAndLibreOfficeFontsMeasureAlike) {
  expect_shared_programs_measure_alike("latex.pdf", true);
  expect_shared_programs_measure_alike("office.pdf", false);
}

}  // namespace
}  // namespace PelExtract
