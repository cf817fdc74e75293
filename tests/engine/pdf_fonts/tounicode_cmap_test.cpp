/*
 * Exercises the ToUnicode CMap parser: bfchar, bfrange, cidchar and cidrange sections, usecmap
 * merging with a built-in CMap, rejection of binary or overlong input, dropping of values outside
 * Unicode, the budgets that cap hostile ranges, and the tokenizer and string and decimal decoders
 * underneath. Each case feeds CMap text through parse and reads the result with PelFontTest::at,
 * which gives an empty list for a missing code, so an absent entry and a dropped value look alike.
 */
#include "pdf_fonts/tounicode_cmap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pdf/limits.h"
#include "pdf_fonts/builtin_cmaps.h"
#include "tests/engine/pdf_fonts/unicode_values.h"

namespace PelExtract {
namespace {

using PelFontTest::at;
using PelFontTest::Values;

// The parser takes bytes, so the text is copied byte for byte; high bytes such as '\x90' pass
// through unchanged.
CodeToUnicodeMap parse(const std::string& text) {
    return parse_to_unicode_cmap(std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(ToUnicodeCMap, SectionTable) {
    struct Case {
        const char* cmap;
        std::map<std::int32_t, Values> expected;
    };
    // Worked cases: a bfrange destination of several values steps only its last one, so <00660066>
    // gives code 6 the values 0x66 0x67; a surrogate pair <D835DC00> becomes U+1D400 and then
    // steps to U+1D401; odd hex <041> pads to 0x410; the literal (\101\n) yields bytes 0x41 0x0A,
    // read as the one unit 0x410A; a name inside a range array is skipped without taking a code,
    // and lone surrogates give nothing.
    const Case cases[] = {
        {"2 beginbfchar <0041> <0061> <0042> <0062> endbfchar", {{0x41, {0x61}}, {0x42, {0x62}}}},
        {"1 beginbfrange <0000> <0002> <0041> endbfrange", {{0, {0x41}}, {1, {0x42}}, {2, {0x43}}}},
        {"1 beginbfrange <0005> <0007> <00660066> endbfrange",
         {{5, {0x66, 0x66}}, {6, {0x66, 0x67}}, {7, {0x66, 0x68}}}},
        {"1 beginbfrange <0010> <0011> <D835DC00> endbfrange", {{0x10, {0x1D400}}, {0x11, {0x1D401}}}},
        {"1 beginbfrange <0001> <0003> [<0041> /x <0042>] endbfrange", {{1, {0x41}}, {2, {0x42}}}},
        {"1 beginbfrange <0001> <0002> [<0041> <D800> <0043>] endbfrange", {{1, {0x41}}}},
        // An unusable range ends its section; the next section is still read.
        {"2 beginbfrange <0000> <00010005> <0041> <0009> <0009> <0041> endbfrange "
         "1 beginbfchar <0003> <0033> endbfchar",
         {{3, {0x33}}}},
        {"2 beginbfrange <0005> <0004> <0041> endbfrange 1 beginbfchar <0003> <0033> endbfchar", {{3, {0x33}}}},
        {"3 beginbfchar <01> (A) <02> <00> <03> <0000> endbfchar", {{1, {0x41}}, {2, {0}}, {3, {0}}}},
        {"4 beginbfchar <01> <00000041> <02> <041> <03> <DC00> <04> <D800> endbfchar", {{2, {0x410}}}},
        {"1 beginbfchar <0000000041> <0042> endbfchar", {{0x41, {0x42}}}},
        {"2 beginbfchar <80000000> <0041> <01> <0041> endbfchar 1 beginbfchar <02> <0042> endbfchar",
         {{2, {0x42}}}},
        {"1 begincidchar <0003> 17 endcidchar", {{3, {17}}}},
        {"1 begincidrange <0000> <0002> 100 endcidrange", {{0, {100}}, {1, {101}}, {2, {102}}}},
        {"2 beginbfchar <01> <0041> <02> endbfchar 1 beginbfchar <03> <0043> endbfchar", {{1, {0x41}}, {3, {0x43}}}},
        {"1 beginbfchar <01> /name <02> <0042> endbfchar", {{2, {0x42}}}},
        {"% comment <01> <0041>\n 1 beginbfchar ) > <05> <0045> endbfchar", {{5, {0x45}}}},
        {"1 beginbfchar <05> <0045> endbfchar 1 beginbfchar <06> <0046", {{5, {0x45}}}},
        {"1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <07> <0047> endbfchar", {{7, {0x47}}}},
        {"1 beginbfchar <08> (\\101\\n) endbfchar", {{8, {0x410A}}}},
    };
    for (const Case& c : cases) {
        const CodeToUnicodeMap map = parse(c.cmap);
        // Comparing the size as well as each expected code makes sure no extra code crept into the
        // map.
        EXPECT_EQ(map.size(), c.expected.size()) << c.cmap;
        for (const auto& [code, values] : c.expected) EXPECT_EQ(at(map, code), values) << c.cmap << " code " << code;
    }
}

// Producers write wrong counts before their sections ("1 beginbfchar" before a hundred pairs);
// every section is read to its end keyword.
TEST(ToUnicodeCMap, SectionsAreReadToTheirEndKeywordWhateverTheirCount) {
    std::string pairs;
    std::string triples;
    // Each pair maps one code and each triple spans two codes (0x1000 + 2c to 0x1000 + 2c + 1), so
    // 101 of each give 101 and 202 entries.
    for (int code = 1; code <= 101; ++code) {
        char line[48];
        std::snprintf(line, sizeof line, "<%02X> <%04X> ", code, 0x40 + code);
        pairs += line;
        std::snprintf(line, sizeof line, "<%04X> <%04X> <%04X> ", 0x1000 + code * 2, 0x1000 + code * 2 + 1, 0x100 + code * 2);
        triples += line;
    }
    // A count that is too small, zero, missing or huge gives the same map, since only the end
    // keyword closes a section.
    for (const char* count : {"1 ", "2 ", "0 ", "", "70000 "}) {
        EXPECT_EQ(parse(std::string(count) + "beginbfchar " + pairs + "endbfchar").size(), 101u) << count;
        EXPECT_EQ(parse(std::string(count) + "beginbfrange " + triples + "endbfrange").size(), 202u) << count;
    }
    // A section with an undercounted header must not swallow the section after it; code 0xFF comes
    // from the second one.
    const CodeToUnicodeMap map = parse("1 beginbfchar " + pairs + "endbfchar 1 beginbfchar <FF> <0030> endbfchar");
    EXPECT_EQ(at(map, 101), Values{0x40 + 101});
    EXPECT_EQ(at(map, 0xFF), Values{0x30});
}

TEST(ToUnicodeCMap, UsecmapMergesABuiltinBase) {
    const CodeToUnicodeMap map =
        parse("/Adobe-Japan1-UCS2 usecmap 1 beginbfchar <0001> <0041> <7000> <0042> endbfchar");
    // The two local pairs add only one code to the base, so one of them overlaps it, and code 1
    // reads the local value 0x41.
    EXPECT_EQ(map.size(), find_builtin_cmap("Adobe-Japan1-UCS2").size() + 1);
    EXPECT_EQ(at(map, 1), Values{0x41});
    EXPECT_EQ(at(map, 843), Values{0x3042});
    // An unknown usecmap name is ignored and the local section is still read.
    EXPECT_EQ(parse("/NoSuchCMap usecmap 1 beginbfchar <01> <0041> endbfchar").size(), 1u);
}

// Sixteen leading 0x90 bytes still parse and seventeen give an empty map, so the binary check
// rejects the whole stream, not one pair.
TEST(ToUnicodeCMap, BinaryStreamsAndOverlongLiteralsGiveNothing) {
    std::string binary(17, '\x90');
    EXPECT_TRUE(parse(binary + " 1 beginbfchar <01> <0041> endbfchar").empty());
    EXPECT_EQ(parse(std::string(16, '\x90') + " 1 beginbfchar <01> <0041> endbfchar").size(), 1u);

    // With its parentheses the fitting literal is a 4096-character token; one character more
    // empties the whole map.
    const std::string fits = "(" + std::string(4094, 'A') + ")";
    const std::string too_long = "(" + std::string(4095, 'A') + ")";
    EXPECT_EQ(parse("1 beginbfchar <01> " + fits + " endbfchar").size(), 1u);
    EXPECT_TRUE(parse("1 beginbfchar <01> " + too_long + " endbfchar").empty());
}

// Each range steps into an invalid value: 0xD7FF + 1 is a surrogate, U+10FFFF + 1 is past Unicode,
// and -5 and 1114112 (0x110000) are out of range, so those codes stay unmapped while earlier steps
// of the same range survive.
TEST(ToUnicodeCMap, ValuesOutsideUnicodeNeverEnterTheMap) {
    const CodeToUnicodeMap map = parse(
        "1 beginbfrange <0000> <0003> <D7FE> endbfrange "
        "1 beginbfrange <0010> <0012> <DBFFDFFE> endbfrange "
        "1 beginbfrange <0020> <0021> <0041DBFFDFFF> endbfrange "
        "2 begincidchar <0030> -5 <0031> 1114112 endcidchar");
    EXPECT_EQ(at(map, 0), Values{0xD7FE});
    EXPECT_EQ(at(map, 1), Values{0xD7FF});
    EXPECT_TRUE(at(map, 2).empty());
    EXPECT_TRUE(at(map, 3).empty());
    EXPECT_EQ(at(map, 0x10), Values{0x10FFFE});
    EXPECT_EQ(at(map, 0x11), Values{0x10FFFF});
    EXPECT_TRUE(at(map, 0x12).empty());
    EXPECT_EQ(at(map, 0x20), (Values{0x41, 0x10FFFF}));
    EXPECT_TRUE(at(map, 0x21).empty());
    EXPECT_TRUE(at(map, 0x30).empty());
    EXPECT_TRUE(at(map, 0x31).empty());
}

TEST(ToUnicodeCMap, HostileRangesStopAtTheEntryBudget) {
    // Every triple spans all 65,536 codes and the section allows 65,536 of them: unbounded, this is
    // four billion writes.
    std::string cmap = "beginbfrange\n";
    // Each value 0x41 + code that falls in D800..DFFF is dropped, 2048 codes in all, hence 65536 -
    // 0x800; the time bound catches a parser that still walks every repeated triple.
    for (int i = 0; i < 2000; ++i) cmap += "<0000> <FFFF> <0041>\n";
    cmap += "endbfrange";
    const auto start = std::chrono::steady_clock::now();
    const CodeToUnicodeMap map = parse(cmap);
    EXPECT_EQ(map.size(), 65536u - 0x800u);  // less the codes that land on surrogates
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

    // Long destinations exhaust the code-point budget long before the entry budget.
    std::string wide = "1 beginbfrange <0000> <FFFF> <" ;
    // Each destination holds 1000 values, so every entry spends 1000 of the value budget.
    for (int i = 0; i < 1000; ++i) wide += "0041";
    wide += "> endbfrange";
    const CodeToUnicodeMap wide_map = parse(wide);
    // At most one entry's worth past kCMapMaxValuesWritten may be written, and the map must not
    // come out empty.
    EXPECT_LE(wide_map.size() * 1000, kCMapMaxValuesWritten + 1000);
    EXPECT_GT(wide_map.size(), 0u);
}

TEST(ToUnicodeCMapTokens, TokenizerAndDecoders) {
    // Comments run to the newline, stray ")" and ">" are dropped, nested parentheses stay in one
    // token, and the unterminated "<03" below yields no token.
    EXPECT_EQ(tokenize_cmap("<< /A [<01 02>] (a(b)c) >> foo%x\nbar ) >"),
              (std::vector<std::string>{"<<", "/A", "[", "<01 02>", "]", "(a(b)c)", ">>", "foo", "bar"}));
    EXPECT_EQ(tokenize_cmap("1 <02> <03"), (std::vector<std::string>{"1", "<02>"}));

    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(decode_cmap_string("<4 1\n42>", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x41, 0x42}));
    EXPECT_FALSE(decode_cmap_string("<4G>", bytes));
    EXPECT_FALSE(decode_cmap_string("<>", bytes));
    EXPECT_FALSE(decode_cmap_string("()", bytes));
    EXPECT_TRUE(decode_cmap_string("(\\(x\\\\\\7)", bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'(', 'x', '\\', 7}));

    std::int32_t value = 0;
    // A sign is accepted; trailing letters and an empty string fail.
    EXPECT_TRUE(parse_cmap_decimal("-12", value));
    EXPECT_EQ(value, -12);
    EXPECT_FALSE(parse_cmap_decimal("12a", value));
    EXPECT_FALSE(parse_cmap_decimal("", value));
}

}  // namespace
}  // namespace PelExtract
