// Font programs found through a font descriptor: embedded streams and substitute files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "pdf/document.h"
#include "pdf_fonts/freetype_measure.h"
#include "pdf_fonts/shipped_fonts.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelExtract {
namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixtures come from the fonts folder of the test data directory fixed at build time.
std::string fixture(const std::string& name) {
  return read_file(std::string(PELLURA_TEST_DATA_DIR) + "/fonts/" + name);
}

// A catalog as object 1; the objects a test adds follow from 2.
PelTest::PdfWriter catalog_only() {
  PelTest::PdfWriter writer;
  writer.set(1, "<< /Type /Catalog >>");
  writer.root = 1;
  return writer;
}

// The opened document together with the descriptor's dictionary text, which is what the program
// readers take.
struct ProgramDocument {
  std::shared_ptr<PelPdfDocument> document;
  std::string descriptor;
};

// A document whose object `descriptor` names the streams given, e.g. {"/FontFile2", 3}.
ProgramDocument document_with_programs(const std::string& descriptor_entries,
                                       const std::vector<std::pair<std::string, bool>>& streams) {
  // Streams are added right after the catalog, so the first becomes object 2 and the next 3, and
  // the descriptor takes the number after them; the bool asks for Flate compression.
  PelTest::PdfWriter writer = catalog_only();
  for (const auto& [data, flate] : streams) writer.add_stream("", data, flate);
  const int descriptor = writer.add("<< /Type /FontDescriptor " + descriptor_entries + " >>");
  ProgramDocument result;
  result.document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(writer.build()));
  // The descriptor text is loaded back from the parsed document, so the readers see it as the
  // parser yields it.
  result.descriptor = result.document->load_object(descriptor).dict_text;
  return result;
}

// /FontFile2 wins over /FontFile3 whatever order the keys are written in, and a Flate stream comes
// back decoded, since the compressed TrueType must equal the raw fixture. A reference to a missing
// object ends the search with nothing even though a later key is good, while 0 0 R is simply
// passed over.
TEST(FontProgram, EmbeddedProgramChoiceAndDecoding) {
  const std::string truetype = fixture("two_cmaps.ttf");
  const std::string cff = fixture("bare.cff");
  // The streams are objects 2 and 3.
  const struct {
    const char* entries;
    std::vector<std::pair<std::string, bool>> streams;
    std::string expected;
  } cases[] = {
      {"/FontFile3 3 0 R /FontFile2 2 0 R", {{truetype, true}, {cff, false}}, truetype},
      {"/FontFile3 3 0 R", {{truetype, true}, {cff, false}}, cff},
      {"/FontFile 2 0 R", {{cff, false}}, cff},
      {"/FontFile2 99 0 R /FontFile3 2 0 R", {{cff, false}}, ""},  // a missing object ends it
      {"/FontFile2 0 0 R /FontFile3 2 0 R", {{cff, false}}, cff},  // 0 0 R is no reference
      {"", {}, ""},
  };
  for (const auto& c : cases) {
    ProgramDocument doc = document_with_programs(c.entries, c.streams);
    const std::vector<uint8_t> program = read_embedded_font_program(*doc.document, doc.descriptor);
    EXPECT_EQ(std::string(program.begin(), program.end()), c.expected) << c.entries;
  }
}

// The stream claims /FlateDecode but holds raw CFF bytes, so decoding fails. Measuring still
// succeeds, which shows the raw bytes are used, giving 0.72 and -0.15 for this fixture.
TEST(FontProgram, StreamWhoseFilterFailsIsReadRaw) {
  PelTest::PdfWriter writer = catalog_only();
  const int program = writer.add(PelTest::stream_object("/Filter /FlateDecode", fixture("bare.cff")));
  const int descriptor = writer.add("<< /FontFile3 " + std::to_string(program) + " 0 R >>");
  auto document = PelPdfDocument::open_from_bytes(PelTest::to_bytes(writer.build()));
  const std::string text = document->load_object(descriptor).dict_text;
  float ascent = 0, descent = 0;
  ASSERT_TRUE(measure_program_ascent_descent(*document, text, "", &ascent, &descent));
  EXPECT_FLOAT_EQ(ascent, 0.72f);
  EXPECT_FLOAT_EQ(descent, -0.15f);
}

// One call raises the measurement counter by exactly one. For this fixture each width is its
// advance divided by 2048 (code 65 is 1229 / 2048). A descriptor naming no program leaves the map
// empty.
TEST(FontProgram, EmbeddedWidthsAndNoWidthsWithoutProgram) {
  ProgramDocument doc = document_with_programs("/FontFile2 2 0 R", {{fixture("upem2048.ttf"), true}});
  CodeWidthMap widths;
  const uint64_t before = font_program_measurement_count();
  measure_program_widths(*doc.document, doc.descriptor, false, {}, nullptr, widths);
  EXPECT_EQ(font_program_measurement_count(), before + 1);
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_FLOAT_EQ(widths.at(65), 1229.0f / 2048.0f);

  ProgramDocument bare = document_with_programs("/Flags 32", {});
  widths.clear();
  measure_program_widths(*bare.document, bare.descriptor, false, {}, nullptr, widths);
  EXPECT_TRUE(widths.empty());
}

// Exit code 0 when, from `directory`, Times-Bold measures as expected (as nothing when the expected
// values are 0) and Calibri, without a URW file and without a Windows font folder, opens nothing.
int substitute_check(PelPdfDocument& document, const std::string& descriptor,
                     const std::string& directory, float expected_ascent, float expected_descent) {
  // Each failing step returns its own code from 2 to 6, since the test sees only the child
  // process's exit code.
  if (chdir(directory.c_str()) != 0) return 2;
  float ascent = 5;
  float descent = 5;
  const bool found =
      measure_program_ascent_descent(document, descriptor, "/ABCDEF+Times-Bold", &ascent, &descent);
  // When no substitute is expected, success means nothing was found and the ascent still holds its
  // sentinel 5.
  if (expected_ascent == 0.0f) return !found && ascent == 5 ? 0 : 3;
  if (!found || ascent != expected_ascent || descent != expected_descent) return 4;
  ascent = 5;
  // Calibri must not be found: the call returns false and the ascent stays at 5.
  if (measure_program_ascent_descent(document, descriptor, "Calibri", &ascent, &descent)) return 5;
  return ascent == 5 ? 0 : 6;
}

// The substitute folder is the one shipped beside the binary; the working directory, changed in a
// child process, plays no part.
TEST(FontProgram, SubstituteFileShippedBesideTheBinaryFromAnyWorkingDirectory) {
  // The descriptor has no embedded program, so any measurement has to come from a substitute file.
  ProgramDocument doc = document_with_programs("/Flags 32", {});
  // The expected values are measured straight from the shipped bold substitute and must look like
  // real metrics before any child compares against them.
  const std::string urw = shipped_substitute_font_directory();
  FT_Face direct = nullptr;
  ASSERT_EQ(FT_New_Face(thread_freetype_library(), (urw + "NimbusRoman-Bold.cff").c_str(), 0, &direct), 0)
      << "the build extracts the URW substitute fonts";
  float expected_ascent = 0, expected_descent = 0;
  measure_face_ascent_descent(direct, &expected_ascent, &expected_descent);
  FT_Done_Face(direct);
  EXPECT_GT(expected_ascent, 0.6f);
  EXPECT_LT(expected_descent, -0.1f);

  // EXPECT_EXIT runs each directory in a child process, so the chdir in substitute_check never
  // moves the test process. The root directory is a place with no fonts nearby.
  for (const std::string& directory :
       {std::string(PELLURA_SOURCE_DIR), std::string(PELLURA_SOURCE_DIR) + "/tests/data/fonts",
        std::string("/")}) {
    EXPECT_EXIT(std::exit(substitute_check(*doc.document, doc.descriptor, directory,
                                           expected_ascent, expected_descent)),
                ::testing::ExitedWithCode(0), "")
        << directory;
  }
}

}  // namespace
}  // namespace PelExtract
