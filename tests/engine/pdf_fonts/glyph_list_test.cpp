/*
 * Checks the glyph-name table and the three lookups built on it. The pairs must stand in strictly
 * increasing byte order of their names, and every name must find its own code point. Name
 * resolution is checked across forms: dotted suffixes, underscore ligatures, uniXXXX, uXXXX,
 * letter-plus-decimal and bare decimal. Ligature names are checked to expand into their
 * components.
 */
#include "pdf_fonts/glyph_list.h"

#include <gtest/gtest.h>

#include <string_view>

namespace PelExtract {
namespace {

TEST(GlyphList, PairsStandInStrictByteOrderOfTheirNames) {
    // The count is pinned, so a table that grows or shrinks fails here before the order check
    // runs.
    ASSERT_EQ(kGlyphListPairCount, 4281u);
    for (std::size_t i = 1; i < kGlyphListPairCount; ++i) {
        // string_view compares byte by byte, so "AE" sorts before "Aacute" ('E' is 0x45, 'a' is
        // 0x61); streaming i names the first pair out of order.
        EXPECT_LT(std::string_view(kGlyphListPairs[i - 1].name), std::string_view(kGlyphListPairs[i].name)) << i;
    }
}

TEST(GlyphList, FindsEveryNameOfTheListWithTheFirstCodePointOfSequences) {
    struct Case {
        std::string_view name;
        std::uint32_t expected;
    };
    // The near misses all give 0: the prefix "Omeg", the extension "Omegaa", and "A" followed by a
    // NUL byte. So a match covers the whole view length, and not a C-string prefix. The last pair
    // proves the end of the table is reachable.
    const Case cases[] = {
        {"dalethatafpatah", 0x05D3}, {"Omega", 0x2126},       {"A", 0x41},
        {kGlyphListPairs[kGlyphListPairCount - 1].name, kGlyphListPairs[kGlyphListPairCount - 1].code_point},
        {"", 0},                     {"zzzz", 0},             {"Omeg", 0},
        {"Omegaa", 0},               {std::string_view("A\0", 2), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph_list_code_point(c.name), c.expected) << c.name;
    for (std::size_t i = 0; i < kGlyphListPairCount; ++i) {
        EXPECT_EQ(glyph_list_code_point(kGlyphListPairs[i].name), kGlyphListPairs[i].code_point) << i;
    }
}

TEST(GlyphNameToUnicode, ResolvesEveryNameForm) {
    struct Case {
        const char* name;
        std::int32_t expected;
    };
    // A ".sc" suffix is dropped, "uni20AC0041" yields only its first group, and 'u' needs 4 to 6
    // hex digits ("u123" and "u1234567" give 0). The decimal "a999999999999" overflows to 0.
    const Case cases[] = {
        {"A", 0x41},          {"A.sc", 0x41},        {".notdef", 0},          {"", 0},
        {"f_i", 0xFB01},      {"fi", 0xFB01},        {"f_f_l", 0xFB04},       {"f_f", 0},
        {"T_h", 0x54},        {"Euro", 0x20AC},      {"dalethatafpatah", 0x5D3},
        {"uni20AC", 0x20AC},  {"uni20ac", 0x20AC},   {"uni20AC0041", 0x20AC}, {"uni0000", 0},
        {"uniD800", 0xD800},  {"u20AC", 0x20AC},     {"u1F600", 0x1F600},     {"u123", 0},
        {"u1234567", 0},      {"uFFFFFF", 0xFFFFFF}, {"a65", 65},             {"g32", 32},
        {"65", 65},           {"g3x", 0},            {"a999999999999", 0},    {"a0", 0},
        {"7", 7},             {"zzz", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph_name_to_unicode(c.name), c.expected) << c.name;
}

TEST(GlyphNameToUnicodeSequence, LigatureNamesStandForEveryComponent) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> expected;
    };
    // "f_f_i" maps to one ligature code point, while "f_f" expands into letters; the unknown "zzz"
    // inside "x_zzz_y" is skipped.
    const Case cases[] = {
        {"f_f", {'f', 'f'}},          {"f_f_i", {0xFB03}},         {"f_i", {0xFB01}},
        {"T_h", {'T', 'h'}},          {"a.sc", {'a'}},             {"f_f.alt", {'f', 'f'}},
        {"uni0644_uni0627", {0x644, 0x627}},                      {"s_t", {'s', 't'}},
        {"A", {'A'}},                 {"zzz", {}},                 {".notdef", {}},
        {"x_zzz_y", {'x', 'y'}},      {"uniD800", {}},             {"_", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph_name_to_unicode_sequence(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace PelExtract
