/*
 * Tests the page font collectors: which font resources a page lists, and the code lengths,
 * code-space ranges and font matrices derived from them. Each test writes a small document through
 * one_page and PdfWriter, opens it, and compares maps keyed by resource name. Results are cached
 * per document in PelFontCaches, so later calls answer even after the font objects are forgotten.
 * collect_cached_fonts lets concurrent workers share one cache: PelFontBuilds records claimed
 * fonts, so each font is built by one worker while the others wait, and a build that throws gives
 * its claim up.
 */
#include "pdf_fonts/page_font_collection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "pdf/document.h"
#include "pdf_fonts/font_caches.h"
#include "tests/engine/support/pdf_writer.h"
#include "tests/engine/support/written_document.h"

namespace PelExtract {
namespace {

using NameNumbers = std::map<std::string, std::int32_t>;

// Catalog 1, page tree 2, one page 3 (with `page_extra` entries) and its content 4; the test adds
// its fonts and resources as further objects.
PelTest::PdfWriter one_page(const std::string& page_extra) {
    PelTest::PdfWriter writer;
    writer.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    writer.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_extra + " /Contents 4 0 R >>");
    // The content names /F1, yet the collectors return whatever the resources list (G, P, F2), so
    // the walk reads resources, not content.
    writer.set_stream(4, "", "BT /F1 12 Tf (x) Tj ET");
    writer.root = 1;
    return writer;
}

// Makes the object unreadable, so a later collector call can only answer from the font caches.
void forget_object(PelPdfDocument& document, std::int32_t number) {
    // Both maps are cleared. If the cached copy were left, the object would be returned directly;
    // if the offset were left, it would be parsed again.
    document.object_cache.erase(number);
    document.xref_offsets.erase(number);
}

TEST(PageFontWalk, ResourcesFromThePageOrItsParentChain) {
    struct Case {
        const char* label;
        std::string page_extra;
        // Each case replaces object 2, so the parent can carry inherited /Resources or a /Parent
        // that loops back.
        std::string parent;  // object 2
        NameNumbers expected;
    };
    const std::string kids = "<< /Type /Pages /Kids [3 0 R] /Count 1 ";
    // "referenced" resolves through two objects (20 gives the font dictionary 21, which gives G as
    // 8). Object 99 is never written, so the parent's fonts are used. The page-parent loop must
    // end with an empty map. NameNumbers is an ordered map, so F1 comes before F2 whatever the
    // source order.
    const Case cases[] = {
        {"inline font dictionary", "/Resources << /Font << /F2 9 0 R /F1 7 0 R >> >>", kids + ">>",
         {{"F1", 7}, {"F2", 9}}},
        {"referenced resources and font dictionary", "/Resources 20 0 R", kids + ">>", {{"G", 8}}},
        {"inherited from the parent", "", kids + "/Resources << /Font << /P 7 0 R >> >> >>", {{"P", 7}}},
        {"missing resources object, parent's taken", "/Resources 99 0 R",
         kids + "/Resources << /Font << /P 7 0 R >> >> >>", {{"P", 7}}},
        {"page and parent name each other", "", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 3 0 R >>", {}},
        {"inline font under its name gets an inline-font number, its descriptor none",
         "/Resources << /Font << /F1 7 0 R /F3 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
         "/FontDescriptor 9 0 R >> >> >>",
         kids + ">>", {{"F1", 7}, {"F3", kFirstInlineFontNumber}}},
        {"resources without fonts", "/Resources << /ProcSet [/PDF] >>", kids + ">>", {}},
    };
    for (const Case& c : cases) {
        PelTest::PdfWriter writer = one_page(c.page_extra);
        writer.set(2, c.parent);
        writer.set(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        writer.set(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
        writer.set(20, "<< /Font 21 0 R >>");
        writer.set(21, "<< /G 8 0 R >>");
        const auto document = PelTest::open_written(writer);
        ASSERT_TRUE(document) << c.label;
        // The page is confirmed found, so an empty map comes from the resource walk, not from a
        // missing page.
        ASSERT_EQ(document->page_objects.size(), 1u) << c.label;
        EXPECT_EQ(collect_page_font_object_numbers(*document, 0), c.expected) << c.label;
    }
}

TEST(PageFontWalk, IndicesOutsideThePageTreeGiveNothing) {
    PelTest::PdfWriter writer = one_page("/Resources << /Font << /F1 7 0 R >> >>");
    writer.set(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto document = PelTest::open_written(writer);
    EXPECT_EQ(collect_page_font_object_numbers(*document, 0).size(), 1u);
    // On a one-page document, both -1 and 1 lie outside the tree, and each collector gives an
    // empty map.
    for (const std::int32_t index : {-1, 1}) {
        EXPECT_TRUE(collect_page_font_object_numbers(*document, index).empty()) << index;
        EXPECT_TRUE(collect_page_font_code_bytes(*document, index).empty()) << index;
        EXPECT_TRUE(collect_page_font_codespace_ranges(*document, index).empty()) << index;
        EXPECT_TRUE(collect_page_font_matrices(*document, index).empty()) << index;
    }
    // Pages found only as fallback content streams have no font resources here.
    const std::string bare = "%PDF-1.4\n4 0 obj\n<< /Length 22 >>\nstream\nBT /F1 12 Tf (x) Tj ET\nendstream\nendobj\n";
    const auto fallback = PelPdfDocument::open_from_bytes(PelTest::to_bytes(bare));
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(fallback->page_objects.empty());
    EXPECT_TRUE(collect_page_font_matrices(*fallback, 0).empty());
}

// There are two ranges of different widths: <00>-<80> has one byte per code (two hex digits) and
// <8140>-<FFFC> has two.
const char* const kCMapTwoLengths =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "2 begincodespacerange <00> <80> <8140> <FFFC> endcodespacerange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end";
// Six hex digits per bound make every code three bytes long.
const char* const kCMapThreeBytes =
    "begincmap 1 begincodespacerange <000000> <FFFFFF> endcodespacerange endcmap";

TEST(PageFontCodes, BytesPerCodeAndCodeSpaceRanges) {
    PelTest::PdfWriter writer = one_page(
        "/Resources << /Font << /Identity 10 0 R /Embedded 11 0 R /Three 12 0 R /Simple 13 0 R "
        "/NoSubtype 14 0 R /Ucs2 15 0 R >> >>");
    writer.set(10, "<< /Type /Font /Subtype /Type0 /BaseFont /A /Encoding /Identity-H /DescendantFonts [20 0 R] >>");
    writer.set(11, "<< /Type /Font /Subtype /Type0 /BaseFont /B /Encoding 30 0 R /DescendantFonts [20 0 R] >>");
    writer.set(12, "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding 31 0 R /DescendantFonts [20 0 R] >>");
    writer.set(13, "<< /Type /Font /Subtype /TrueType /BaseFont /D /Encoding /WinAnsiEncoding >>");
    writer.set(14, "<< /Type /Font /BaseFont /E /Encoding /Identity-H >>");
    writer.set(15, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /UniJIS-UCS2-H /ToUnicode 32 0 R "
                   "/DescendantFonts [20 0 R] >>");
    writer.set(20, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /A >>");
    writer.set_stream(30, "/Type /CMap", kCMapTwoLengths, /*flate=*/true);
    writer.set_stream(31, "/Type /CMap", kCMapThreeBytes);
    writer.set_stream(32, "", "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange endcmap");
    const auto document = PelTest::open_written(writer);

    // Ranges come back only for the four Type0 fonts; the simple font and NoSubtype have none.
    const FontCodespaceRanges ranges = collect_page_font_codespace_ranges(*document, 0);
    const PelCodeSpaceRanges identity = {{2, 0x0000, 0xFFFF}};
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(*ranges.at("Identity"), identity);
    // The two-byte range comes first, although the CMap declares the one-byte range first; the
    // vectors compare in order, so that order is checked. Stream 30 is flate-compressed and must
    // be inflated before parsing.
    EXPECT_EQ(*ranges.at("Embedded"), (PelCodeSpaceRanges{{2, 0x8140, 0xFFFC}, {1, 0x00, 0x80}}));
    EXPECT_EQ(*ranges.at("Three"), (PelCodeSpaceRanges{{3, 0x000000, 0xFFFFFF}}));
    // UniJIS-UCS2-H is not expanded; the ranges are read from ToUnicode stream 32.
    EXPECT_EQ(*ranges.at("Ucs2"), identity);  // from the ToUnicode CMap, not the predefined name

    // NoSubtype has no ranges, yet it gets 2 bytes from its Identity-H encoding; Simple, under
    // WinAnsiEncoding, gets 1.
    const FontCodeBytes expected = {{"Identity", 2}, {"Embedded", 2}, {"Three", 3},
                                    {"Simple", 1},   {"NoSubtype", 2}, {"Ucs2", 2}};
    EXPECT_EQ(collect_page_font_code_bytes(*document, 0), expected);
}

TEST(PageFontCodes, FontMatrices) {
    PelTest::PdfWriter writer = one_page(
        "/Resources << /Font << /T3 10 0 R /Five 11 0 R /None 12 0 R /Composite 13 0 R /Referenced 14 0 R >> >>");
    // Five's matrix has only five numbers, so it falls back to identity, as does the Type1 font
    // None. Composite takes its descendant's matrix through array object 21, and Referenced reads
    // its matrix from object 22.
    writer.set(10, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs 40 0 R >>");
    writer.set(11, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0] >>");
    writer.set(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    writer.set(13, "<< /Type /Font /Subtype /Type0 /BaseFont /X /DescendantFonts 21 0 R >>");
    writer.set(14, "<< /Type /Font /Subtype /Type3 /FontMatrix 22 0 R >>");
    writer.set(20, "<< /Type /Font /Subtype /CIDFontType0 /FontMatrix [2 0 0 2 1 1] >>");
    writer.set(21, "[20 0 R]");
    writer.set(22, "[0.01 0 0 0.01 0 0]");
    const auto document = PelTest::open_written(writer);
    // The floats compare exactly, so the parsed 0.001 must round to the same float as the literal.
    const FontMatrices expected = {{"T3", {0.001f, 0, 0, 0.001f, 0, 0}},
                                   {"Five", kIdentityFontMatrix},
                                   {"None", kIdentityFontMatrix},
                                   {"Composite", {2, 0, 0, 2, 1, 1}},
                                   {"Referenced", {0.01f, 0, 0, 0.01f, 0, 0}}};
    EXPECT_EQ(collect_page_font_matrices(*document, 0), expected);
}

TEST(PageFontCodes, EachFontIsBuiltOncePerDocument) {
    // A and B name the same object 10, and S is a simple font.
    PelTest::PdfWriter writer = one_page("/Resources << /Font << /A 10 0 R /B 10 0 R /S 11 0 R >> >>");
    writer.set(10, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [20 0 R] "
                   "/FontMatrix [3 0 0 3 0 0] >>");
    writer.set(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    writer.set(20, "<< /Type /Font /Subtype /CIDFontType2 >>");
    const auto document = PelTest::open_written(writer);
    const FontCodespaceRanges first = collect_page_font_codespace_ranges(*document, 0);
    const FontCodeBytes bytes = collect_page_font_code_bytes(*document, 0);
    const FontMatrices matrices = collect_page_font_matrices(*document, 0);
    // These are the stored pointers, so equality shows one cached vector serves both names.
    EXPECT_EQ(first.at("A"), first.at("B"));  // one shared vector, not equal copies
    EXPECT_EQ(first.count("S"), 0u);
    {
        const PelFontCaches& caches = font_caches_of(*document);
        // The caches are read under their own mutex, as the collectors use them.
        std::lock_guard lock(caches.mutex);
        // Code bytes and matrices are stored for objects 10 and 11, codespace ranges only for 10.
        EXPECT_EQ(caches.codespace_cache.size(), 1u);  // nothing stored for the simple font
        EXPECT_EQ(caches.code_bytes_cache.size(), 2u);
        EXPECT_EQ(caches.font_matrix_cache.size(), 2u);
    }

    // From here the font objects can't be loaded, so identical answers, and the same pointer for
    // A, can only come from the caches.
    forget_object(*document, 10);
    forget_object(*document, 11);
    const FontCodespaceRanges second = collect_page_font_codespace_ranges(*document, 0);
    EXPECT_EQ(second.at("A"), first.at("A"));
    EXPECT_EQ(collect_page_font_code_bytes(*document, 0), bytes);
    EXPECT_EQ(collect_page_font_matrices(*document, 0), matrices);
}

// Workers that start on the same fonts at once build each font once: the others build what nobody
// builds yet and wait for the rest. A font whose build gives no value is built once too, and left
// out of every worker's answer.
TEST(PageFontCodes, EachFontIsBuiltByOneWorker) {
  // The mutex guards both cache and builds; builds.building holds the font numbers some worker is
  // building.
  PelBriefMutex mutex;
  PelFontBuilds builds;
  std::unordered_map<std::int32_t, int> cache;
  NameNumbers fonts;
  // The loop adds 12 numbers; with G1 aliasing 1 there are 13 names.
  for (int n = 1; n <= 12; ++n) fonts["F" + std::to_string(n)] = n;
  fonts["G1"] = 1;  // the same font under another name
  // Indexed by font number 1 to 12; slot 0 stays unused.
  std::atomic<int> built[13] = {};
  std::vector<std::unordered_map<std::string, int>> results(8);
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < results.size(); ++w) {
    workers.emplace_back([&, w] {
      results[w] = collect_cached_fonts(fonts, mutex, builds, cache,
                                        [&](const std::string&, std::int32_t number) -> std::optional<int> {
                                          ++built[number];
                                          // The sleep keeps a build in progress long enough for
                                          // the other workers to reach the same font.
                                          std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                          // Numbers 4, 8 and 12 give no value, leaving 13 − 3 = 10
                                          // names, and G1 maps to 1 × 10 = 10.
                                          if (number % 4 == 0) return std::nullopt;
                                          return number * 10;
                                        });
    });
  }
  for (std::thread& worker : workers) worker.join();
  // Across eight workers each number, valueless ones included, was built exactly once.
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(built[n].load(), 1) << n;
  for (const auto& result : results) {
    EXPECT_EQ(result, results[0]);
    EXPECT_EQ(result.size(), 10u);
    EXPECT_EQ(result.at("G1"), 10);
  }
  // Once all calls return, no font stays claimed.
  EXPECT_TRUE(builds.building.empty());
}

// A build that fails (memory exhausted) gives its claim up: the worker waiting for the font is
// not left waiting, and builds it itself.
TEST(PageFontCodes, AFailedBuildLeavesNoWorkerWaiting) {
  PelBriefMutex mutex;
  PelFontBuilds builds;
  std::unordered_map<std::int32_t, int> cache;
  const NameNumbers fonts = {{"F1", 1}};
  std::atomic<int> calls{0};
  auto build = [&](const std::string&, std::int32_t) -> std::optional<int> {
    // Only the first call takes this branch: it sleeps while holding the claim, then throws.
    if (calls++ == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      throw std::bad_alloc();
    }
    return 7;
  };
  bool failed = false;
  std::thread first([&] {
    try {
      collect_cached_fonts(fonts, mutex, builds, cache, build);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  while (calls.load() == 0) std::this_thread::yield();
  // When the first build throws, its claim is released; this call then builds F1 itself and gets
  // 7.
  const std::unordered_map<std::string, int> second = collect_cached_fonts(fonts, mutex, builds, cache, build);
  first.join();
  // The bad_alloc reaches the caller of collect_cached_fonts.
  EXPECT_TRUE(failed);
  EXPECT_EQ(second.at("F1"), 7);
  EXPECT_TRUE(builds.building.empty());
}

}  // namespace
}  // namespace PelExtract
