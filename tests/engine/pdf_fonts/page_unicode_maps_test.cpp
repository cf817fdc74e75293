#include "pdf_fonts/page_unicode_maps.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pdf/document.h"
#include "pdf_fonts/builtin_cmaps.h"
#include "pdf_fonts/font_caches.h"
#include "tests/engine/pdf_fonts/unicode_values.h"
#include "tests/engine/support/pdf_writer.h"

namespace PelExtract {
namespace {

using PelFontTest::at;
using PelFontTest::Values;

// Two pages (3 and 5) sharing the font resources object 6, with the fonts the tests use:
//   W  10  TrueType, WinAnsiEncoding, Flate-compressed ToUnicode mapping only code 65
//   J  11  Type0 Identity-H, Adobe-Japan1 descendant (referenced /CIDSystemInfo), no ToUnicode
//   T  12  Type3 whose ToUnicode maps 65, 66 and 200 to U+FFFD placeholders
//   S  13  simple font named ABCDEF+SymbolMT whose ToUnicode maps 0x61 to U+03B1 and 0x62 to a PUA value
//   W2 10  a second name for the WinAnsi font
std::shared_ptr<PelPdfDocument> font_document() {
    PelTest::PdfWriter writer;
    writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    writer.set(3, "<< /Type /Page /Parent 2 0 R /Resources 6 0 R /Contents 4 0 R >>");
    writer.set_stream(4, "", "BT /W 12 Tf (A) Tj ET");
    writer.set(5, "<< /Type /Page /Parent 2 0 R /Resources 6 0 R /Contents 4 0 R >>");
    writer.set(6, "<< /Font << /W 10 0 R /J 11 0 R /T 12 0 R /S 13 0 R /W2 10 0 R >> >>");
    writer.set(10, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /Encoding /WinAnsiEncoding "
                   "/ToUnicode 20 0 R >>");
    writer.set_stream(20, "",
                      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                      "1 begincodespacerange <00> <FF> endcodespacerange\n"
                      "1 beginbfchar <41> <0391> endbfchar\nendcmap end end",
                      /*flate=*/true);
    writer.set(11, "<< /Type /Font /Subtype /Type0 /BaseFont /KozMinPr6N-Regular /Encoding /Identity-H "
                   "/DescendantFonts [21 0 R] >>");
    writer.set(21, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /KozMinPr6N-Regular /CIDSystemInfo 22 0 R >>");
    writer.set(22, "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>");
    writer.set(12, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                   "/CharProcs << >> /Encoding << /Differences [65 /g1 /g2] >> /ToUnicode 23 0 R >>");
    writer.set_stream(23, "", "3 beginbfchar <41> <FFFD> <42> <FFFD> <C8> <FFFD> endbfchar");
    writer.set(13, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+SymbolMT /ToUnicode 24 0 R >>");
    writer.set_stream(24, "", "2 beginbfchar <61> <03B1> <62> <F062> endbfchar");
    writer.root = 1;
    return PelPdfDocument::open_from_bytes(PelTest::to_bytes(writer.build()));
}

TEST(PageUnicodeMaps, FontsOfAPage) {
    const auto document = font_document();
    ASSERT_TRUE(document);
    const FontUnicodeMaps maps = collect_page_font_unicode_maps(*document, 0);
    ASSERT_EQ(maps.size(), 5u);

    // WinAnsi with a partial ToUnicode: its one entry wins, the encoding gives the rest, and codes
    // WinAnsiEncoding leaves unnamed stay absent.
    const CodeToUnicodeMap& winansi = *maps.at("W");
    EXPECT_EQ(at(winansi, 0x41), Values{0x391});
    EXPECT_EQ(at(winansi, 0x42), Values{0x42});
    EXPECT_EQ(at(winansi, 0x80), Values{0x20AC});
    EXPECT_EQ(at(winansi, 0x93), Values{0x201C});
    EXPECT_EQ(at(winansi, 0x81), Values{0x2022});
    EXPECT_TRUE(at(winansi, 0x10).empty());
    EXPECT_EQ(maps.at("W2"), maps.at("W"));  // the same shared map

    // Identity-H Adobe-Japan1 without ToUnicode: the collection's map.
    const CodeToUnicodeMap& japan = *maps.at("J");
    EXPECT_EQ(japan.size(), find_builtin_cmap("Adobe-Japan1-UCS2").size());
    EXPECT_EQ(at(japan, 843), Values{0x3042});
    EXPECT_EQ(at(japan, 1), Values{0x20});

    // Type3 placeholders inside the printable ASCII range become their own codes.
    const CodeToUnicodeMap& type3 = *maps.at("T");
    EXPECT_EQ(at(type3, 65), Values{0x41});
    EXPECT_EQ(at(type3, 66), Values{0x42});
    EXPECT_EQ(at(type3, 200), Values{0xFFFD});

    // Symbol font: a real ToUnicode value stays, a Private Use value and a missing entry take the
    // Symbol table's.
    const CodeToUnicodeMap& symbol = *maps.at("S");
    EXPECT_EQ(at(symbol, 0x61), Values{0x3B1});
    EXPECT_EQ(at(symbol, 0x62), Values{0x3B2});
    EXPECT_EQ(at(symbol, 0x44), Values{0x394});
}

TEST(PageUnicodeMaps, EachFontIsBuiltOncePerDocument) {
    const auto document = font_document();
    const FontUnicodeMaps first = collect_page_font_unicode_maps(*document, 0);
    {
        EXPECT_EQ(font_caches_of(*document).tounicode_cache.size(), 4u);
        for (const std::int32_t number : {10, 11, 12, 13, 20, 21, 22, 23, 24}) {
            document->object_cache.erase(number);
            document->xref_offsets.erase(number);
        }
    }
    // The second page reaches the same fonts through the cache only: their objects are gone now.
    const FontUnicodeMaps second = collect_page_font_unicode_maps(*document, 1);
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [name, map] : first) EXPECT_EQ(second.at(name), map) << name;
    EXPECT_TRUE(collect_page_font_unicode_maps(*document, 2).empty());
    EXPECT_TRUE(collect_page_font_unicode_maps(*document, -1).empty());
}

TEST(PageUnicodeMaps, ThreadsCollectingTogetherShareOneBuild) {
    const auto document = font_document();
    std::vector<FontUnicodeMaps> results(4);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < results.size(); ++k) {
        threads.emplace_back([&, k] { results[k] = collect_page_font_unicode_maps(*document, static_cast<int>(k % 2)); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const FontUnicodeMaps& result : results) {
        ASSERT_EQ(result.size(), 5u);
        for (const auto& [name, map] : result) EXPECT_EQ(map, results[0].at(name)) << name;
    }
}

}  // namespace
}  // namespace PelExtract
