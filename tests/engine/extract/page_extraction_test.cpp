#include "extract/page_extraction.h"

#include <algorithm>
#include <mutex>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "extract/text_page_finish.h"
#include "extract/unicode_properties.h"
#include "pdf/utf8.h"
#include "pdf/document.h"
#include "pdf/limits.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

namespace PelExtract {
namespace {

std::string as_string(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// White space runs folded to one space, none at the ends.
std::string fold_space(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string page_text(PelPdfDocument& document, int32_t index) {
  return fold_space(page_text_to_utf8(extract_text_page(document, index)));
}

// One page whose content and resources are given; Helvetica as /F1 (object 3).
PelTest::PdfWriter one_page(const std::string& page_entries) {
  PelTest::PdfWriter w;
  w.root = 1;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.set(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> " + page_entries +
               " >>");
  return w;
}

TEST(PageExtraction, PageIndexOutOfRange) {
  PelTest::PdfWriter w = PelTest::make_text_document(2);
  const auto document = PelTest::open_written(w);
  for (int32_t index : {-1, 2}) {
    try {
      extract_text_page(*document, index);
      ADD_FAILURE() << index;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "page_index out of range");
    }
  }
  EXPECT_EQ(page_text(*document, 1), "Page 2");
  const auto empty = PelPdfDocument::open_from_bytes({});
  EXPECT_THROW(extract_text_page(*empty, 0), std::runtime_error);
}

TEST(PageExtraction, FallbackPagesStandInForAMissingPageTree) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.set_stream(2, "", "BT /F1 12 Tf 72 720 Td (First) Tj ET", true);
  w.set_stream(3, "", "BT /F1 12 Tf 72 720 Td (Second) Tj ET");
  const auto document = PelTest::open_written(w);
  ASSERT_TRUE(document->page_objects.empty());
  ASSERT_EQ(document->page_count(), 2u);
  EXPECT_EQ(as_string(collect_page_content(*document, 0)), "BT /F1 12 Tf 72 720 Td (First) Tj ET");
  EXPECT_EQ(page_text(*document, 1), "Second");
  EXPECT_THROW(extract_text_page(*document, 2), std::runtime_error);
  EXPECT_TRUE(collect_page_content(*document, 2).empty());
}

TEST(PageExtraction, ContentStreamsOfThePage) {
  struct Case {
    const char* name;
    std::string contents;
    std::string expected;
  };
  const Case cases[] = {
      {"one stream", "/Contents 5 0 R", "(a) Tj\n"},
      {"array naming a stream twice", "/Contents [5 0 R 6 0 R 5 0 R]", "(a) Tj\n(b) Tj\n"},
      {"reference to an array object", "/Contents 8 0 R", "(a) Tj\n(b) Tj\n"},
      {"array object inside an array", "/Contents [6 0 R 8 0 R]", "(b) Tj\n(a) Tj\n"},
      {"missing stream object", "/Contents [99 0 R 5 0 R]", "(a) Tj\n"},
      {"self-referencing array", "/Contents 9 0 R", "(a) Tj\n"},
      {"no contents", "", ""},
  };
  for (const Case& c : cases) {
    PelTest::PdfWriter w = one_page(c.contents);
    w.set_stream(5, "", "(a) Tj", true);
    w.set_stream(6, "", "(b) Tj");
    w.set(8, "[5 0 R 6 0 R]");
    w.set(9, "[9 0 R 5 0 R]");
    const auto document = PelTest::open_written(w);
    EXPECT_EQ(as_string(collect_page_content(*document, 0)), c.expected) << c.name;
  }
}

TEST(PageExtraction, NestedContentsArraysAreBounded) {
  // A chain of array objects far deeper than the nesting cap, ending in a stream.
  const int depth = kContentsArrayMaxDepth * 4;
  PelTest::PdfWriter w = one_page("/Contents 10 0 R");
  for (int i = 0; i < depth; ++i) w.set(10 + i, "[" + std::to_string(11 + i) + " 0 R]");
  w.set_stream(10 + depth, "", "(deep) Tj");
  w.set_stream(5, "", "(a) Tj");
  const auto document = PelTest::open_written(w);
  EXPECT_TRUE(collect_page_content(*document, 0).empty());

  PelTest::PdfWriter shallow = one_page("/Contents 10 0 R");
  for (int i = 0; i < 10; ++i) shallow.set(10 + i, "[" + std::to_string(11 + i) + " 0 R]");
  shallow.set_stream(20, "", "(deep) Tj");
  EXPECT_EQ(as_string(collect_page_content(*PelTest::open_written(shallow), 0)), "(deep) Tj\n");
}

TEST(PageExtraction, ParseContentsReferenceArray) {
  EXPECT_EQ(parse_contents_reference_array("x [1 0 R 2 0 R] [3 0 R]"),
            (std::vector<int32_t>{1, 2}));
  // The walk stops at anything that is not a pair of integers, and at the first "]".
  EXPECT_EQ(parse_contents_reference_array("[4 0 R [5 0 R] 6 0 R]"), (std::vector<int32_t>{4}));
  EXPECT_EQ(parse_contents_reference_array("[0 0 R 8 0 R 7 0 obj 9 0 R]"),
            (std::vector<int32_t>{8}));
  EXPECT_TRUE(parse_contents_reference_array("[]").empty());
  EXPECT_TRUE(parse_contents_reference_array("1 0 R").empty());
}

TEST(PageExtraction, FakeBoldOverprintLeavesOneCharacter) {
  struct Case {
    const char* second_offset;
    size_t expected_chars;
  };
  // Font size 10: a glyph drawn again less than 0.1 x its size away is a repeat.
  const Case cases[] = {{"0 0", 1}, {"0.3 0.3", 1}, {"1.5 0", 2}, {"0 1.5", 2}};
  for (const Case& c : cases) {
    PelTest::PdfWriter w = one_page("/MediaBox [0 0 200 200] /Contents 5 0 R");
    w.set_stream(5, "",
                 std::string("BT /F1 10 Tf 50 50 Td (W) Tj ET 1 0 0 rg BT /F1 10 Tf 50 50 Td ") +
                     c.second_offset + " Td (W) Tj ET");
    const auto document = PelTest::open_written(w);
    const PelTextPage page = extract_text_page(*document, 0);
    size_t chars = 0;
    for (const PelBlockRecord& block : page.blocks) {
      for (const PelLineRecord& line : block.lines) {
        for (const PelCharRecord& ch : line.chars) chars += ch.code_point == 'W' ? 1 : 0;
      }
    }
    EXPECT_EQ(chars, c.expected_chars) << c.second_offset;
  }
}

TEST(PageExtraction, ReversedMediaBoxStillClipsToThePage) {
  PelTest::PdfWriter w = one_page("/MediaBox [612 792 0 0] /Contents 5 0 R");
  w.set_stream(5, "", "BT /F1 12 Tf 72 720 Td (Kept) Tj ET BT /F1 12 Tf 700 720 Td (Off) Tj ET");
  const auto document = PelTest::open_written(w);
  const PelTextPage page = extract_text_page(*document, 0);
  EXPECT_EQ(fold_space(page_text_to_utf8(page)), "Kept");
  EXPECT_EQ(page.media_box, (PelBox{612, 792, 0, 0}));  // stamped as written
  EXPECT_EQ(page.width, 612.0f);
  EXPECT_EQ(page.height, 792.0f);
}

TEST(PageExtraction, PageWithoutContentKeepsItsBox) {
  PelTest::PdfWriter w = one_page("/MediaBox [0 0 300 400] /CropBox [10 10 290 390] /Rotate 90");
  const auto document = PelTest::open_written(w);
  const PelTextPage page = extract_text_page(*document, 0);
  EXPECT_TRUE(page.blocks.empty());
  EXPECT_EQ(page.width, 300.0f);
  EXPECT_EQ(page.height, 400.0f);
  EXPECT_EQ(page.crop_box, (PelBox{10, 10, 290, 390}));
  EXPECT_EQ(page.rotate, 90);
}

TEST(PageExtraction, PicturesOnlyWhenAsked) {
  PelTest::PdfWriter w = one_page("/MediaBox [0 0 100 100] /Contents 5 0 R");
  w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R "
           "/Resources << /XObject << /Im0 6 0 R >> >> >>");
  w.set_stream(5, "", "q 10 0 0 10 5 5 cm /Im0 Do Q");
  w.set_stream(6, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8", std::string(1, '\x80'));
  const auto document = PelTest::open_written(w);
  for (bool pictures : {false, true}) {
    const PelTextPage page = extract_text_page(*document, 0, {pictures});
    ASSERT_EQ(page.blocks.size(), 1u);
    EXPECT_EQ(page.blocks[0].type, kImageBlock);
    EXPECT_EQ(page.blocks[0].picture().image.empty(), !pictures);
  }
}

TEST(PageExtraction, FormsAndTheirImagesThroughTheCollectors) {
  PelTest::PdfWriter w = one_page("");
  w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
           "/Resources << /Font << /F1 3 0 R >> /XObject << /Fm0 6 0 R >> >> >>");
  w.set_stream(5, "", "BT /F1 10 Tf 10 150 Td (Page) Tj ET q 1 0 0 1 50 50 cm /Fm0 Do Q");
  w.set_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                  "/Resources << /Font << /F2 3 0 R >> /XObject << /Im1 7 0 R /Fm1 8 0 R >> >>",
               "BT /F2 10 Tf 0 0 Td (Form) Tj ET q 20 0 0 20 0 20 cm /Im1 Do Q /Fm1 Do", true);
  w.set_stream(7, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8", std::string(1, '\x10'));
  // A form that draws itself: its nesting ends at the depth limit.
  w.set_stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                  "/Resources << /XObject << /Fm1 8 0 R >> >>", "/Fm1 Do");
  const auto document = PelTest::open_written(w);
  const PelTextPage page = extract_text_page(*document, 0);
  EXPECT_EQ(fold_space(page_text_to_utf8(page)), "Page Form");
  const PelBlockRecord* image = nullptr;
  for (const PelBlockRecord& block : page.blocks) {
    if (block.type == kImageBlock) image = &block;
  }
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->bbox, (PelBox{50, 70, 70, 90}));
}

TEST(PageExtraction, ThreadsShareOneDocument) {
  PelTest::PdfWriter w = PelTest::make_text_document(24);
  const auto document = PelTest::open_written(w);
  std::vector<std::string> texts(24);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (int32_t i = t; i < 24; i += 4) texts[static_cast<size_t>(i)] = page_text(*document, i);
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], "Page " + std::to_string(i + 1));
}

// Pages drawing one stream that decodes past kContentSharedBytes share its decoded bytes: it is
// inflated once, by whichever page comes first, for every page and thread, and reads as the
// joined content reads. A page of its own streams gets its own content.
TEST(PageExtraction, PagesSharingALargeStreamShareItsDecodedBytes) {
  PelTest::PdfWriter w;
  w.root = 1;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int page = 10; page < 16; ++page) {
    const std::string contents = page < 14 ? "5 0 R" : page == 14 ? "6 0 R" : "[5 0 R 6 0 R]";
    w.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents +
                    " /Resources << /Font << /F1 3 0 R >> >> >>");
    kids += std::to_string(page) + " 0 R ";
  }
  w.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count 6 >>");
  w.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.set_stream(5, "", "BT /F1 12 Tf 72 700 Td (Hello bomb) Tj ET\n" + std::string(kContentSharedBytes, ' '), true);
  w.set_stream(6, "", "BT /F1 12 Tf 72 600 Td (Own) Tj ET", true);
  const auto document = PelTest::open_written(w);

  std::vector<std::shared_ptr<const std::vector<uint8_t>>> contents;
  for (int32_t page = 0; page < 6; ++page) {
    PelLargeContentTurn turn;
    contents.push_back(page_content_for_reading(*document, page, turn));
    EXPECT_TRUE(*contents.back() == collect_page_content(*document, page)) << page;
  }
  for (int32_t page = 1; page < 4; ++page) EXPECT_EQ(contents[page], contents[0]) << page;
  EXPECT_EQ(as_string(*contents[4]), "BT /F1 12 Tf 72 600 Td (Own) Tj ET\n");
  EXPECT_NE(contents[5], contents[0]);

  std::vector<std::string> texts(24);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      for (size_t i = static_cast<size_t>(t); i < texts.size(); i += 4) {
        texts[i] = page_text(*document, static_cast<int32_t>(i % 4));
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (const std::string& text : texts) EXPECT_EQ(text, "Hello bomb");
  EXPECT_EQ(page_text(*document, 5), "Hello bomb Own");
}

// Everything a page read reports of a character, line and block, as text.
std::string describe_page(const PelTextPage& page) {
  std::string out;
  char number[64];
  auto add = [&](double v) {
    std::snprintf(number, sizeof number, " %.6g", v);
    out += number;
  };
  for (const PelBlockRecord& block : page.blocks) {
    out += "block " + std::to_string(block.type);
    for (float v : block.bbox) add(v);
    for (const PelLineRecord& line : block.lines) {
      out += "\n line " + std::to_string(line.wmode);
      for (const PelCharRecord& ch : line.chars) {
        out += "\n  " + std::to_string(ch.code_point) + " " + ch.font.str();
        for (float v : ch.quad) add(v);
        for (float v : {ch.size, ch.ascender, ch.descender}) add(v);
        out += " " + std::to_string(ch.color) + " " + std::to_string(ch.bidi);
        for (bool flag : {ch.bold, ch.italic, ch.serif, ch.monospace, ch.generated_space}) out += flag ? "1" : "0";
      }
    }
    out += "\n";
  }
  return out;
}

TEST(PageExtraction, ThreadsFillingTheCachesTogetherGiveTheSinglePageResults) {
  // Embedded subset fonts shared by all pages, fonts and pages in object streams: threads that
  // start on a fresh document meet the same objects, fonts and object streams at the same time.
  const std::string path =
      std::string(PELLURA_TEST_DATA_DIR) + "/pdf/real/qpdf_object_streams_fonts_16_pages.pdf";
  const auto reference = PelPdfDocument::open_from_file(path);
  ASSERT_TRUE(reference);
  const auto count = static_cast<int32_t>(reference->page_count());
  ASSERT_EQ(count, 16);
  std::vector<std::string> expected;
  for (int32_t i = 0; i < count; ++i) expected.push_back(describe_page(extract_text_page(*reference, i)));
  constexpr int kThreads = 8;
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    const auto document = PelPdfDocument::open_from_file(path);
    ASSERT_TRUE(document);
    std::vector<std::vector<std::string>> seen(kThreads, std::vector<std::string>(size_t(count)));
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        // Every thread reads every page, each starting elsewhere.
        for (int32_t k = 0; k < count; ++k) {
          const int32_t i = (k + t * 2) % count;
          seen[size_t(t)][size_t(i)] = describe_page(extract_text_page(*document, i));
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < kThreads; ++t) {
      for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(seen[size_t(t)][size_t(i)], expected[size_t(i)]) << "round " << round << " page " << i;
      }
    }
  }
  EXPECT_NE(expected[1].find("Times-Italic"), std::string::npos);
}

std::string pdftotext_page(const std::string& path, int page) {
  const std::string command = "pdftotext -q -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " '" + path + "' - 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return fold_space(out);
}

// A font dictionary written inline under its resource name gets its maps like a referenced one,
// built once for the document however many pages repeat it.
TEST(PageExtraction, InlineFontDictionariesGetTheirMaps) {
  PelTest::PdfWriter w;
  w.root = 1;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>");
  const std::string resources =
      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 1 "
      "/LastChar 2 /Widths [722 222] /ToUnicode 9 0 R >> /F2 3 0 R >> >>";
  w.set(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.set(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + resources + " /Contents 5 0 R >>");
  w.set(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + resources + " /Contents 5 0 R >>");
  w.set_stream(5, "", "BT /F1 10 Tf 20 100 Td <0102> Tj /F2 10 Tf ( there) Tj ET");
  w.set_stream(9, "", "1 begincodespacerange <00> <FF> endcodespacerange 2 beginbfchar <01> <0048> <02> <0069> endbfchar");
  const auto document = PelTest::open_written(w);
  for (int32_t page = 0; page < 2; ++page) {
    const PelTextPage text = extract_text_page(*document, page);
    EXPECT_EQ(fold_space(page_text_to_utf8(text)), "Hi there") << page;
    ASSERT_FALSE(text.blocks.empty());
    const PelCharRecord& i = text.blocks[0].lines[0].chars[1];
    EXPECT_NEAR(i.origin[0], 20.0f + 7.22f, 0.01f);  // the width of code 1 from the inline /Widths
  }
}

TEST(PageExtraction, CompositeWidthsApplyToTheCidOfEachCode) {
  // The same three glyphs (CIDs 264 or 34, 843 and 845 of Adobe-Japan1, /W 500, 250 and 800,
  // /DW 1000) reached through the identity, a predefined Shift-JIS CMap and an embedded cidrange.
  struct Case {
    const char* label;
    const char* encoding;
    const char* shown;
    const char* w;
  };
  const Case cases[] = {
      {"Identity-H", "/Identity-H", "<0022034B034D>", "[34 [500] 843 [250] 845 [800]]"},
      {"90ms-RKSJ-H", "/90ms-RKSJ-H", "<4182A082A2>", "[264 [500] 843 [250] 845 [800]]"},
      {"embedded cidrange", "7 0 R", "<414244>", "[264 [500] 843 [250] 845 [800]]"},
  };
  for (const Case& c : cases) {
    PelTest::PdfWriter w;
    w.root = 1;
    w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> "
             "/Contents 4 0 R >>");
    w.set_stream(4, "", std::string("BT /F1 10 Tf 20 100 Td ") + c.shown + " Tj ET");
    w.set(5, std::string("<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding ") +
                 c.encoding + " /DescendantFonts [6 0 R] >>");
    w.set(6, std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo "
                         "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> /DW 1000 /W ") +
                 c.w + " >>");
    w.set_stream(7, "/Type /CMap /CMapName /Pel-H",
                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                 "1 begincidchar <41> 264 endcidchar\n"
                 "1 begincidrange <42> <44> 843 endcidrange\n");
    const auto document = PelTest::open_written(w);
    const PelTextPage text = extract_text_page(*document, 0);
    std::vector<const PelCharRecord*> chars;
    for (const PelBlockRecord& block : text.blocks) {
      for (const PelLineRecord& line : block.lines) {
        for (const PelCharRecord& ch : line.chars) {
          if (!ch.generated_space) chars.push_back(&ch);
        }
      }
    }
    EXPECT_EQ(fold_space(page_text_to_utf8(text)), "A\u3042\u3044") << c.label;
    ASSERT_EQ(chars.size(), 3u) << c.label;
    const float origins[] = {20.0f, 25.0f, 27.5f, 35.5f};  // the last one is where the line ends
    for (size_t k = 0; k < 3; ++k) {
      const PelQuad& q = chars[k]->quad;
      EXPECT_NEAR(chars[k]->origin[0], origins[k], 1e-3) << c.label << " " << k;
      EXPECT_NEAR(std::min({q[0], q[2], q[4], q[6]}), origins[k], 1e-3) << c.label << " " << k;
      EXPECT_NEAR(std::max({q[0], q[2], q[4], q[6]}), origins[k + 1], 1e-3) << c.label << " " << k;
    }
  }
}

// A page that draws glyphs side by side, each `kGlyphEm` wide, with a font whose ToUnicode gives
// each glyph its characters (several for a ligature). `visual` lists the glyphs from left to right;
// `right_to_left_order` draws them in logical order, as many producers do: the runs from the
// rightmost, a Latin run from its left and any other from its right.
constexpr int kGlyphEm = 10;

std::string cluster_page_text(const std::vector<std::u32string>& visual, bool right_to_left_order,
                              std::string* pdftotext_text = nullptr) {
  std::vector<std::u32string> distinct;
  std::string pairs;
  std::string content = "BT /F1 10 Tf\n";
  // Logical order: the runs from the rightmost, each Latin run from its left, every other from
  // its right.
  std::vector<size_t> order;
  const auto latin = [&](size_t i) { return visual[i][0] < 0x80 && visual[i][0] != U' '; };
  for (size_t end = visual.size(); right_to_left_order && end > 0;) {
    size_t start = end - 1;
    while (start > 0 && latin(start - 1) == latin(end - 1)) --start;
    for (size_t k = 0; k < end - start; ++k) order.push_back(latin(start) ? start + k : end - 1 - k);
    end = start;
  }
  for (size_t i = 0; !right_to_left_order && i < visual.size(); ++i) order.push_back(i);
  for (size_t i : order) {
    auto found = std::find(distinct.begin(), distinct.end(), visual[i]);
    if (found == distinct.end()) found = distinct.insert(distinct.end(), visual[i]);
    const size_t code = 1 + static_cast<size_t>(found - distinct.begin());
    char line[96];
    std::snprintf(line, sizeof line, "1 0 0 1 %d 100 Tm <%02zX> Tj\n", 20 + kGlyphEm * static_cast<int>(i), code);
    content += line;
  }
  content += "ET";
  for (size_t k = 0; k < distinct.size(); ++k) {
    char head[32];
    std::snprintf(head, sizeof head, "<%02zX> <", k + 1);
    pairs += head;
    for (char32_t c : distinct[k]) {
      char unit[16];
      std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
      pairs += unit;
    }
    pairs += ">\n";
  }
  PelTest::PdfWriter w = one_page("/MediaBox [0 0 400 200] /Contents 5 0 R");
  w.set(3, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 1 /LastChar 60 /Widths [" +
               [] { std::string widths; for (int k = 0; k < 60; ++k) widths += "1000 "; return widths; }() +
               "] /ToUnicode 6 0 R >>");
  w.set_stream(5, "", content);
  w.set_stream(6, "", "1 begincodespacerange <00> <FF> endcodespacerange " + std::to_string(distinct.size()) +
                          " beginbfchar\n" + pairs + "endbfchar");
  const std::string pdf = w.build();
  if (pdftotext_text != nullptr) {
    // Named after the process: test runs of other checkouts may share the temporary folder.
    const std::string path = ::testing::TempDir() + "glyph_clusters_" + std::to_string(getpid()) + ".pdf";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(pdf.data(), 1, pdf.size(), file);
    std::fclose(file);
    *pdftotext_text = pdftotext_page(path, 1);
    std::remove(path.c_str());
  }
  const auto document = PelTest::open_pdf(pdf);
  return fold_space(page_text_to_utf8(extract_text_page(*document, 0)));
}

// pdftotext's text with its bidi embedding marks removed and compatibility characters (ligatures,
// Arabic presentation forms) decomposed, as the engine gives them.
std::string compatibility_text(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    int32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code_point = (code_point << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    }
    i += length;
    if ((code_point >= 0x202A && code_point <= 0x202E) || code_point == 0x200E || code_point == 0x200F) continue;
    int32_t parts[kUnicodeDecompositionMaxLength];
    const int count = unicode_compat_decompose(code_point, parts);
    const bool presentation_form = (code_point >= 0xFB00 && code_point <= 0xFDFF) ||
                                   (code_point >= 0xFE70 && code_point <= 0xFEFF);
    if (count > 0 && presentation_form) {
      for (int k = 0; k < count; ++k) append_utf8(out, static_cast<uint32_t>(parts[k]));
    } else {
      append_utf8(out, static_cast<uint32_t>(code_point));
    }
  }
  return out;
}

// Glyphs that stand for several characters keep them all and in their order, in right-to-left
// lines too, and a left-to-right word inside a right-to-left line keeps its place.
TEST(PageExtraction, GlyphsOfSeveralCharactersKeepThemInOrder) {
  enum Drawn { both, left_to_right_only, right_to_left_only };
  struct Case {
    const char* label;
    std::vector<std::u32string> visual;  // glyphs from left to right
    const char* expected;
    Drawn drawn = both;
    bool pdftotext_agrees = true;
  };
  const Case cases[] = {
      // alef, lam-khah (U+FCCB, decomposed by the builder), tah, waw, tah: drawn right to left.
      {"lam-khah ligature", {U"\u0637", U"\u0648", U"\u0637", U"\uFCCB", U"\u0627"}, "\u0627\u0644\u062E\u0637\u0648\u0637"},
      // alef, lam, seen, lam-alef (U+FEFB), meem.
      {"lam-alef ligature", {U"\u0645", U"\uFEFB", U"\u0633", U"\u0644", U"\u0627"}, "\u0627\u0644\u0633\u0644\u0627\u0645"},
      // A ToUnicode value of two letters for one glyph.
      // pdftotext reverses the two letters of the one glyph: "\u0633\u0627\u0644\u0645".
      {"two-letter value", {U"\u0645", U"\u0644\u0627", U"\u0633"}, "\u0633\u0644\u0627\u0645", both, false},
      {"left-to-right word inside a right-to-left line",
       {U"\u0627", U"\u0628", U"\u062D", U"\u0631", U"\u0645", U" ", U"\u064A", U"\u0646", U"\u0639", U"\u062A", U" ",
        U"h", U"e", U"l", U"l", U"o", U" ", U"\u0629", U"\u0645", U"\u0644", U"\u0643"},
       "\u0643\u0644\u0645\u0629 hello \u062A\u0639\u0646\u064A \u0645\u0631\u062D\u0628\u0627"},
      // Drawn in logical order the line's first strong character is Arabic: a right-to-left
      // paragraph. (Drawn from the left, nothing tells it from a left-to-right one.)
      {"right-to-left line ending in a left-to-right word",
       {U"h", U"e", U"l", U"l", U"o", U" ", U"\u0629", U"\u0645", U"\u0644", U"\u0643"},
       "\u0643\u0644\u0645\u0629 hello", right_to_left_only, false},  // pdftotext: left to right
      {"left-to-right line ending in a right-to-left word",
       {U"h", U"e", U"l", U"l", U"o", U" ", U"\u0629", U"\u0645", U"\u0644", U"\u0643"},
       "hello \u0643\u0644\u0645\u0629", left_to_right_only},
      {"ligatures side by side", {U"\uFB00", U"\uFB01", U"\uFB02", U"\uFB03", U"\uFB04"}, "fffiflffiffl",
       left_to_right_only},
      {"three letters for one glyph", {U"a", U"fff", U"b"}, "afffb", left_to_right_only},
      // ka virama ssa drawn as one conjunct glyph, then the vowel sign aa.
      {"Devanagari conjunct", {U"\u0915\u094D\u0937", U"\u093E"}, "\u0915\u094D\u0937\u093E",
       left_to_right_only},
  };
  for (const Case& c : cases) {
    for (bool right_to_left_order : {false, true}) {
      if ((right_to_left_order && c.drawn == left_to_right_only) ||
          (!right_to_left_order && c.drawn == right_to_left_only)) {
        continue;
      }
      std::string independent;
      const std::string how = std::string(c.label) + (right_to_left_order ? ", drawn right to left" : ", drawn left to right");
      EXPECT_EQ(cluster_page_text(c.visual, right_to_left_order, &independent), c.expected) << how;
      if (c.pdftotext_agrees) {
        EXPECT_EQ(compatibility_text(independent), c.expected) << how << ": pdftotext";
      }
    }
  }
}

TEST(PageExtraction, RealProducersGiveTheirSourceText) {
  const std::string data = PELLURA_TEST_DATA_DIR;
  const auto latex = PelPdfDocument::open_from_file(data + "/producers/latex.pdf");
  ASSERT_TRUE(latex);
  EXPECT_EQ(page_text(*latex, 0),
            "The quick brown fox jumps over the lazy dog, 0123456789. Italic text.");
  const auto office = PelPdfDocument::open_from_file(data + "/producers/office.pdf");
  ASSERT_TRUE(office);
  EXPECT_EQ(page_text(*office, 0),
            "The quick brown fox jumps over the lazy dog, 0123456789 \u2013 \u00E4\u00F6\u00FC "
            "\u20AC. Italic serif text.");
}

TEST(PageExtraction, RealFilesAgreeWithPdftotext) {
  const std::string data = PELLURA_TEST_DATA_DIR;
  for (const char* name : {"cairo_3_pages.pdf", "ghostscript_3_pages.pdf",
                           "qpdf_linearized_3_pages.pdf", "qpdf_merged_4_pages.pdf",
                           "qpdf_object_streams_3_pages.pdf"}) {
    const std::string path = data + "/pdf/real/" + name;
    const auto document = PelPdfDocument::open_from_file(path);
    ASSERT_TRUE(document) << name;
    ASSERT_GE(document->page_count(), 3u) << name;
    for (uint64_t i = 0; i < document->page_count(); ++i) {
      const std::string expected = pdftotext_page(path, static_cast<int>(i) + 1);
      ASSERT_FALSE(expected.empty()) << name << " page " << i;
      EXPECT_EQ(page_text(*document, static_cast<int32_t>(i)), expected) << name << " page " << i;
    }
  }
}

}  // namespace
}  // namespace PelExtract

namespace PelExtract {
namespace {

// A document of many pages must not hold a copy of every page dictionary and content stream for
// its whole life: the page list and the reads leave them out of the object cache (a page read
// again parses its dictionary again), and keep the tree's inner nodes (every page's inherited
// entries lead there) and the font. Reading a page twice gives the same text either way, its
// content split over an array or not.
TEST(PageExtraction, PagesAndContentStreamsAreNotKept) {
  PelTest::PdfWriter w;
  w.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.set(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] "
           "/Resources << /Font << /F1 9 0 R >> >> >>");
  w.set(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
  w.set(4, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 7 0 R] >>");
  w.set_stream(5, "", "BT /F1 12 Tf 20 100 Td (First) Tj ET");
  w.set_stream(6, "", "BT /F1 12 Tf 20 100 Td");
  w.set_stream(7, "", "(Second) Tj ET");
  w.set(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  w.root = 1;
  const auto document = PelTest::open_written(w);
  ASSERT_EQ(document->page_objects, (std::vector<int32_t>{3, 4}));
  auto kept = [&](int32_t number) {
    return document->object_cache.find(number) != nullptr;
  };
  EXPECT_TRUE(kept(2));
  EXPECT_FALSE(kept(3));
  EXPECT_FALSE(kept(4));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(page_text(*document, 0), "First") << round;
    EXPECT_EQ(page_text(*document, 1), "Second") << round;
    for (const int32_t object : {3, 4, 5, 6, 7}) EXPECT_FALSE(kept(object)) << object;
    EXPECT_TRUE(kept(9));
  }
}

}  // namespace
}  // namespace PelExtract
